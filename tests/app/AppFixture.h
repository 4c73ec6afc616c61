// The program's form on a fresh simulated machine, with helpers for the
// settings file beside the exe and for the tray menu.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "os/sim/sim.h"
#include "support/SimFixture.h"

class AppTest : public SimTest {
protected:
    static constexpr int W = 1024;
    static constexpr int H = 768;
    // A cursor failure that is an error. ERROR_ACCESS_DENIED is not: the
    // system refuses the cursor so while another desktop has the input.
    static constexpr std::uint32_t kOtherError = os::ERROR_INVALID_WINDOW_HANDLE_;
    static constexpr const char* kIniWinPath = "C:\\Program Files\\Pointrix\\PointrixSetting.ini";

    void SetUp() override {
        SimTest::SetUp();
        sim::SetScreenSize(W, H);
    }
    void TearDown() override {
        sim::SetMessageBoxResponder(nullptr);
        sim::SetMenuResponder(nullptr);
        SimTest::TearDown();   // the application frees the form
        Form1 = nullptr;
    }

    // The program block up to the message loop.
    TForm1& Start() {
        Application->Initialize();
        Application->CreateForm(Form1);
        return *Form1;
    }
    TForm1& StartWithIni(const std::string& text) {
        WriteIni(text);
        return Start();
    }

    static std::string IniHostPath() { return sim::HostPath(kIniWinPath); }
    static void WriteIni(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(IniHostPath()).parent_path());
        std::ofstream(IniHostPath(), std::ios::binary) << text;
    }
    static bool IniExists() { return std::filesystem::exists(IniHostPath()); }
    static std::string ReadIni() {
        std::ifstream in(IniHostPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The user picks the item with this caption from the tray menu; its
    // command runs from the message loop, as after a real click.
    static void ChooseFromMenu(const std::string& caption) {
        RespondChoosing(caption);
        Form1->PopupMenu->Popup(500, 700);
        sim::Flush();
        sim::SetMenuResponder(nullptr);
    }

    // The next menus that open are answered with the item of this caption.
    static void RespondChoosing(const std::string& caption) {
        sim::SetMenuResponder([caption](const sim::MenuCall& call) -> std::uint32_t {
            for (const auto& item : call.items)
                if (item.text == caption) return item.id;
            ADD_FAILURE() << "no menu item " << caption;
            return 0;
        });
    }

    // The three choices' checks and their timers, in menu order.
    static std::vector<bool> Checks() {
        std::vector<bool> out;
        for (const TChoice& c : Choices) out.push_back((Form1->*c.item)->Checked());
        return out;
    }
    static std::vector<bool> TimersOn() {
        std::vector<bool> out;
        for (const TChoice& c : Choices) out.push_back((Form1->*c.timer)->Enabled());
        return out;
    }

    // Every box the runtime showed for an error (the help box has its own title).
    static int ErrorBoxes() {
        int n = 0;
        for (const auto& box : sim::MessageBoxes())
            if (box.flags & os::MB_ICONSTOP) ++n;
        return n;
    }
};
