// A map list model over real map files in a temporary folder, with scripted dialogs: the commands
// on ticked maps run exactly as the window runs them, without a window.
#pragma once

#include "catalogue/map_list_model.h"
#include "contracts/global_state.h"
#include "support/files.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"
#include "ticked/ticked_maps.h"

#include <QByteArray>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace keldra::test {

const QString advice = QStringLiteral("请确定是否有软件或游戏使用此地图");

class TickedMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(maps_);
        std::filesystem::create_directory(other_);
    }

    // "<folder>/" as a row or the current folder holds it.
    static QByteArray folder_of(const std::filesystem::path& folder) {
        return QByteArray::fromStdString(folder.string() + "/");
    }

    // Writes a map file into `folder` (the map folder by default) and appends its row.
    void add_map(const std::string& file_name, const std::string& map_name, bool ticked = false,
                 const std::filesystem::path& folder = {}) {
        const std::filesystem::path in = folder.empty() ? maps_ : folder;
        write_file(in / file_name, map_file_bytes(map_name, file_name));
        model_.append_row(MapRow{folder_of(in), QByteArray::fromStdString(file_name),
                                 QString::fromStdString(map_name), ticked});
    }
    // Maps "m0.w3x" ... named "map 0" ...; the listed rows are ticked.
    void add_maps(int count, std::initializer_list<int> ticked) {
        for (int i = 0; i < count; ++i) {
            add_map("m" + std::to_string(i) + ".w3x", "map " + std::to_string(i),
                    std::find(ticked.begin(), ticked.end(), i) != ticked.end());
        }
    }

    TickedMaps commands() { return TickedMaps(model_, dialogs_, state_, calls_); }

    QStringList balloons() const { return dialogs_.balloons(); }
    QStringList row_names() const {
        QStringList names;
        for (int row = 0; row < model_.row_count(); ++row) {
            names.append(QString::fromUtf8(model_.row_at(row).file_name));
        }
        return names;
    }
    std::vector<bool> row_ticks() const {
        std::vector<bool> ticks;
        for (int row = 0; row < model_.row_count(); ++row) {
            ticks.push_back(model_.row_at(row).ticked);
        }
        return ticks;
    }
    QString path_text(const std::string& name) const {
        return QString::fromStdString(maps_.string() + "/" + name);
    }

    TempFolder temp_;
    std::filesystem::path maps_ = temp_ / "maps";
    std::filesystem::path other_ = temp_ / "other";
    MapListModel model_;
    ScriptedDialogs dialogs_;
    GlobalState state_;
    FileSystemCalls calls_ = system_file_calls();
};

} // namespace keldra::test
