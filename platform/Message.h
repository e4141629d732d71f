#pragma once
// The message box of the system, routed to whatever front end is running:
// the application installs a QMessageBox, the command-line tool prints to
// standard error, tests install a recorder.

#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { Exclamation, Stop };

using MessageSink = std::function<void(const std::string& text, MessageIcon icon)>;

// Shows a message and returns once the user has seen it (a box is closed).
void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::Exclamation);

// Installs a sink and returns the one it replaces; an empty sink restores the
// default, which writes the text to standard error.
MessageSink SetMessageSink(MessageSink sink);

// Installs a sink for the life of the object, then puts the previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink) : previous_(SetMessageSink(std::move(sink))) {}
    ~ScopedMessageSink() { SetMessageSink(std::move(previous_)); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink previous_;
};

}  // namespace platform
