// A scripted stand-in for the main window: records every operation the run asks for, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vct/extraction.h"

namespace vct::testing {

// The calls FakeWindow records for the five message boxes and the two captions, written out so
// that a changed text in the core's table shows.
inline const std::string CannotReadBox = "box:エラー|ファイルが読めません|48";
inline const std::string NotVctBox = "box:エラー|胸チュンのVCTファイルじゃなさそうよ。|48";
inline const std::string WillCreateBox = "box:つくっちゃう|ディレクトリをつくっちゃうよ|0";
inline const std::string CannotCreateBox =
    "box:だめ|ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?|0";
inline const std::string CannotWriteBox = "box:エラー|ファイルが書けないよ|48";
inline const std::string RunningCaptionCall = "caption:あん、やめて";
inline const std::string IdleCaptionCall = "caption:どきどき";

class FakeWindow : public RunWindow {
public:
    std::string input, outDir;
    bool Busy = false, StopRequested = false;
    std::vector<std::string>
        calls;  // "caption:…", "clear", "line:…", "events", "status:…", "box:…"
    std::vector<Message> messages;
    std::vector<std::string> list;
    std::string status;
    struct Progress {
        std::size_t done, members;
        std::uint64_t bytes;
        bool operator==(const Progress&) const = default;
    };
    std::vector<Progress> progress;  // every member done, kept apart from `calls`
    // Runs at each event processing with its 0-based count; it may click, edit the fields, …
    std::function<void(std::size_t)> onEvents;
    // Runs when a message box is shown, as if the user had it open.
    std::function<void(const Message&)> onMessage;
    bool recordTextReads = false;  // also record "in" and "out" reads

    RunResult click(const RunOptions& options = {}) {
        return actClick(*this, Busy, StopRequested, options, {.done = [this](const MemberDone& d) {
            progress.push_back({d.done, d.members, d.bytes});
        }});
    }

    std::string inputText() override {
        if (recordTextReads) calls.push_back("in");
        return input;
    }
    std::string outDirText() override {
        if (recordTextReads) calls.push_back("out");
        return outDir;
    }
    void setActCaption(std::string_view c) override {
        calls.push_back("caption:" + std::string(c));
    }
    void clearList() override {
        calls.push_back("clear");
        list.clear();
    }
    void appendListLine(std::string_view l) override {
        calls.push_back("line:" + std::string(l));
        list.emplace_back(l);
    }
    void setStatusText(std::string_view t) override {
        calls.push_back("status:" + std::string(t));
        status = t;
    }
    void showMessage(const Message& m) override {
        const MessageText& t = messageText(m);
        calls.push_back("box:" + std::string(t.caption) + "|" + std::string(t.text) + "|" +
                        std::to_string(static_cast<unsigned>(t.style)));
        messages.push_back(m);
        if (onMessage) onMessage(m);
    }
    void processEvents() override {
        calls.push_back("events");
        if (onEvents) onEvents(events_++);
    }

private:
    std::size_t events_ = 0;
};

}  // namespace vct::testing
