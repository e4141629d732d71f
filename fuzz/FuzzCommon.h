#pragma once
// Shared by the fuzz targets: silence the message box.

#include "platform/Message.h"

inline void SilenceMessages() {
    static const bool done = [] {
        platform::SetMessageSink([](const std::string&, platform::MessageIcon) {});
        return true;
    }();
    (void)done;
}
