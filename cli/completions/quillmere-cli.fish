# fish completion for quillmere-cli: commands, options, archives (.vct in any letter case).

set -l commands extract list create check mount unmount diff patch

# The current token as the command will get it: an opening quote or backslashes taken away, a
# leading ~ the home directory.
function __quillmere_cli_token
    set -l token (commandline -ct)
    if string match -qr -- '^[\'"]' $token
        set token (string sub -s 2 -- $token)
    else
        set token (string replace -ar -- '\\\\(.)' '$1' $token)
    end
    string replace -r -- '^~(?=/|$)' $HOME $token
end

# Candidates for the token, with ~ again where it was typed.
function __quillmere_cli_as_typed
    if string match -q -- '~*' (commandline -ct)
        string replace -r -- '^'(string escape --style=regex $HOME) '~' $argv
    else
        printf '%s\n' $argv
    end
end

# Directories, and files whose name ends in .vct in any letter case.
function __quillmere_cli_archives
    set -l found
    for f in (__quillmere_cli_token)*
        if test -d $f
            set -a found $f/
        else if string match -qri '\.vct$' -- $f
            set -a found $f
        end
    end
    __quillmere_cli_as_typed $found
end

function __quillmere_cli_directories
    set -l found
    for f in (__quillmere_cli_token)*
        test -d $f; and set -a found $f/
    end
    __quillmere_cli_as_typed $found
end

# The member names of the archive on the line, for --only and --exclude.
function __quillmere_cli_members
    for w in (commandline -opc)[3..-1]
        set -l path (string replace -r -- '^~(?=/|$)' $HOME $w)
        if string match -qri '\.vct$' -- $path; and test -f $path
            quillmere-cli list -- $path 2>/dev/null
            return
        end
    end
end

# Whether the archive of mount is on the line already: then its directory comes.
function __quillmere_cli_mount_has_archive
    set -l words (commandline -opc)
    set -l value 0
    for w in $words[3..-1]
        if test $value = 1
            set value 0
        else if contains -- $w -o --options
            set value 1
        else
            string match -q -- '-*' $w; or return 0
        end
    end
    return 1
end

complete -c quillmere-cli -f
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'show this help'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'print the version'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a extract -d 'write every member of each archive as a file'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'print the member names of an archive'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a create -d 'pack files into an archive'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a check -d 'report what extracting each archive would refuse'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a mount -d "show an archive's members as files in a directory"
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a diff -d 'compare two archives member by member'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a patch -d 'make, apply or describe a patch'

complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check" -a '(__quillmere_cli_archives)'
complete -c quillmere-cli -n "not __fish_seen_subcommand_from $commands" -a unmount -d 'end a mount and wait for its archive to be rewritten'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount; and not __quillmere_cli_mount_has_archive" -a '(__quillmere_cli_archives)'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount; and __quillmere_cli_mount_has_archive" -a '(__quillmere_cli_directories)'
complete -c quillmere-cli -n "__fish_seen_subcommand_from unmount" -a '(__quillmere_cli_directories)'
complete -c quillmere-cli -n "__fish_seen_subcommand_from $commands; and not __fish_seen_subcommand_from list" -s h -l help -d 'show this help'
complete -c quillmere-cli -n "__fish_seen_subcommand_from list" -l help -d 'show this help'
complete -c quillmere-cli -n "__fish_seen_subcommand_from list" -s h -l human-readable -d 'with -l, sizes as 1.5 KiB'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check" -l only -x -a '(__quillmere_cli_members)' -d 'take only members whose name matches PATTERN'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check" -l exclude -x -a '(__quillmere_cli_members)' -d 'leave out members whose name matches PATTERN'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check" -s T -l files-from -r -F -d 'take only the members named in FILE'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check" -s X -l exclude-from -r -F -d 'leave out members matching a pattern of FILE'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract list check create" -l null -d 'entries of -T and -X end with NUL'
complete -c quillmere-cli -n "__fish_seen_subcommand_from create" -s T -l files-from -r -F -d 'also pack the files named in FILE'

complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s o -l output -x -a '(__fish_complete_directories)' -d 'output directory'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s C -x -a '(__fish_complete_directories)' -d 'output directory'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s O -l to-stdout -d "write the members' bytes to stdout, no files"
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s v -l verbose -d "print each member's name as it is written"
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s q -l quiet -d 'no progress bar, no notice of a created directory'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s k -l keep -d 'leave existing files untouched'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -s j -l jobs -x -d 'members written at once'
complete -c quillmere-cli -n "__fish_seen_subcommand_from extract" -l keep-going -d 'after a member that fails, go on with the next'

complete -c quillmere-cli -n "__fish_seen_subcommand_from list" -s l -l long -d 'also print offset and size, and the totals'
complete -c quillmere-cli -n "__fish_seen_subcommand_from list check" -l json -d 'print JSON'

complete -c quillmere-cli -n "__fish_seen_subcommand_from create" -l kind -x -a '0 1 2 3 4' -d 'archive kind'
complete -c quillmere-cli -n "__fish_seen_subcommand_from create" -l like -x -a '(__quillmere_cli_archives)' -d 'take the kind and header bytes from OLD.VCT'
complete -c quillmere-cli -n "__fish_seen_subcommand_from create" -F

complete -c quillmere-cli -n "__fish_seen_subcommand_from mount" -l write -d 'let files be changed; the archive is rewritten when the mount ends'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount" -s f -l foreground -d 'stay in the foreground'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount" -l resume -d 'take up the edits an earlier mount left unwritten'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount" -l discard-earlier -d 'drop the edits an earlier mount left unwritten'
complete -c quillmere-cli -n "__fish_seen_subcommand_from mount" -s o -l options -x -a 'allow_other allow_root auto_unmount default_permissions noatime noexec nosuid nodev' -d 'FUSE mount options, comma-separated'

complete -c quillmere-cli -n "__fish_seen_subcommand_from diff" -a '(__quillmere_cli_archives)'
complete -c quillmere-cli -n "__fish_seen_subcommand_from diff" -s q -l quiet -d 'say only whether they differ'
complete -c quillmere-cli -n "__fish_seen_subcommand_from diff" -l json -d 'print the differences as JSON'

complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and not __fish_seen_subcommand_from create apply info" -a 'create apply info'
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from create apply info" -F
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from create apply" -s o -l output -r -d 'the file to write'
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from create" -l forward-only -d 'leave out the way back'
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from apply" -l in-place -d 'replace ARCHIVE, keeping it as ARCHIVE.orig'
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from apply" -l no-backup -d 'with --in-place, keep no ARCHIVE.orig'
complete -c quillmere-cli -n "__fish_seen_subcommand_from patch; and __fish_seen_subcommand_from apply" -s R -l reverse -d 'revert: make the archive the patch was made from'
