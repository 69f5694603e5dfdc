# Rewrites a gettext catalogue whose texts carry msgctxt "vct" into the form lconvert reads
# contexts from: a header saying each msgctxt is "context|comment", and the "|" after the context.
# Usage: cmake -DINPUT=ja.po -DOUTPUT=qt.po -P qt_contexts.cmake
file(READ ${INPUT} text)
string(REPLACE "\nmsgctxt \"vct\"\n" "\nmsgctxt \"vct|\"\n" text "${text}")
string(REPLACE "\n\"Plural-Forms:" "\n\"X-Qt-Contexts: true\\n\"\n\"Plural-Forms:" text "${text}")
file(WRITE ${OUTPUT} "${text}")
