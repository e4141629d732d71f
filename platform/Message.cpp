/*
 * Hands each message to the installed sink, or to standard error when there is none. The sink and
 * its mutex are function-local statics, made on first use.
 */
#include "platform/Message.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageSink& CurrentSink() {
    static MessageSink sink;
    return sink;
}

void PrintToStandardError(const std::string& text, MessageIcon icon) {
    std::fprintf(stderr, "%s: %s\n", icon == MessageIcon::Stop ? "error" : "warning", text.c_str());
}

}  // namespace

void ShowMessage(const std::string& text, MessageIcon icon) {
    // Copied under the lock but called outside it, so a sink may itself call ShowMessage or
    // SetMessageSink without deadlock.
    MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = CurrentSink();
    }
    if (sink)
        sink(text, icon);
    else
        PrintToStandardError(text, icon);
}

MessageSink SetMessageSink(MessageSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    MessageSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

}  // namespace platform
