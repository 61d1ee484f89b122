// What a benchmark's main window needs from outside: nobody answers its questions, and it is
// offline, so no benchmark waits for the network.
#pragma once

#include "contracts/user_dialogs.h"
#include "shell/connection_test.h"

namespace keldra::bench {

// Answers every question with OK or nothing: with an archive reader present, a window that only
// scans and shows maps asks nothing.
class SilentDialogs final : public UserDialogs {
public:
    MessageAnswer show_message(const QString&, const QString&, MessageButtons,
                               MessageIcon) override {
        return MessageAnswer::ok;
    }
    std::optional<QString> ask_text(const QString&, const QString&) override { return {}; }
    std::optional<QByteArray> choose_folder(const QString&) override { return {}; }
    std::optional<QByteArray> choose_save_file(const SaveFileRequest&) override { return {}; }
    void show_balloon(const QString&) override {}
};

class Offline final : public ConnectionTest {
public:
    bool is_connected() override { return false; }
};

} // namespace keldra::bench
