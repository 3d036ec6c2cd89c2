/*
 * Checks the plain functions behind the import list: the text of a row, the note about absent
 * maps, the selection rules, the count texts and the row heights. build_import_rows turns entries,
 * saved profiles and map files into rows and a first selection of row indices; the toggle and
 * select-all functions then change that set, and the count and state functions read it. The tests
 * pick profiles from transfer_profiles() by position, so the order of that list matters.
 */
#include "model/views/transfer/transfer_rows.hpp"

#include <gtest/gtest.h>

#include "support/transfer_profiles.hpp"

namespace korvel::app {
namespace {

using testing::transfer_device;
using testing::transfer_profiles;

// The notes depend on which names are present, so every name gets the same text.
MapFiles maps_with(std::initializer_list<const char*> names) {
    MapFiles m;
    for (const char* n : names) m[n] = std::string("unread");
    return m;
}

TEST(ImportRows, SummariesByTransport) {
    const std::vector<ConnectionProfile> p = transfer_profiles();
    EXPECT_EQ(import_row_summary(p[0]), "RTU · /dev/ttyUSB0 · 19200 8E1");
    EXPECT_EQ(import_row_summary(p[1]), "TCP · 10.0.0.5:502 via bastion.example");
    EXPECT_EQ(import_row_summary(p[2]), "RTU over TCP · 10.20.4.15:4001 via bastion.example");
    EXPECT_EQ(import_row_summary(p[3]), "TCP · 192.168.50.31:502");
    EXPECT_EQ(import_row_summary(p[4]), "Simulator · serves 127.0.0.1:5020");
}

TEST(ImportRows, MapNotes) {
    ConnectionProfile c = transfer_profiles()[3];
    // Devices 1 and 2 share a missing map, 3 names none and 4 names one that is present, so a
    // single name is left for the note.
    c.devices = {transfer_device(1, "a", "b.korvelmap.json"), transfer_device(2, "b", "b.korvelmap.json"),
                 transfer_device(3, "c", ""), transfer_device(4, "d", "here.korvelmap.json")};
    const MapFiles maps = maps_with({"here.korvelmap.json"});
    EXPECT_EQ(import_map_note(c, maps), "Map b.korvelmap.json is not in the maps folder");
    // Added last but named first: the missing maps are listed in name order, and two of them
    // switch the wording to the plural.
    c.devices.push_back(transfer_device(5, "e", "a.korvelmap.json"));
    EXPECT_EQ(import_map_note(c, maps), "Maps a.korvelmap.json, b.korvelmap.json are not in the maps folder");
    // A simulator's own map counts without devices.
    ConnectionProfile sim = transfer_profiles()[4];
    EXPECT_EQ(import_map_note(sim, maps), "Map cold-room-controller.korvelmap.json is not in the maps folder");
    EXPECT_EQ(import_map_note(sim, maps_with({"cold-room-controller.korvelmap.json"})), std::nullopt);
}

TEST(ImportRows, RowsSelectionAndSelectAll) {
    std::vector<ImportEntry> entries;
    for (const ConnectionProfile& p : transfer_profiles()) entries.push_back(ImportedConnection{p, {}});
    // The error goes in at index 1 and moves the later profiles down by one, so "Pump house",
    // profile 3, becomes row 4.
    entries.insert(entries.begin() + 1, ImportEntry{std::string("Entry 2 is not a connection")});
    const std::vector<ConnectionProfile> saved = {transfer_profiles()[3]};  // "Pump house"
    ImportCandidates c;
    c.entries = entries;
    std::tie(c.rows, c.selection) = build_import_rows(entries, saved, MapFiles{});
    ASSERT_EQ(c.rows.size(), 6u);
    EXPECT_EQ(c.rows[1], (ImportRow{"", "", std::nullopt, std::string("Entry 2 is not a connection"), false}));
    EXPECT_TRUE(c.rows[4].already_saved);
    EXPECT_EQ(c.rows[4].label, "Pump house");
    EXPECT_EQ(c.selection, (std::set<std::size_t>{0, 2, 3, 5}));
    EXPECT_EQ(selection_count_text(c), "4 of 6 selected");
    EXPECT_EQ(select_all_state(c), (SelectAllState{true, false}));

    toggle_import_row(c, 1);  // an error row cannot be chosen
    toggle_import_row(c, 4);  // an already saved one can
    EXPECT_EQ(c.selection, (std::set<std::size_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(select_all_state(c), (SelectAllState{true, true}));
    press_select_all(c);
    EXPECT_TRUE(c.selection.empty());
    // The second press chooses every row without an error, including saved row 4, which the first
    // selection had left out.
    press_select_all(c);
    EXPECT_EQ(c.selection, (std::set<std::size_t>{0, 2, 3, 4, 5}));
}

TEST(ImportRows, AllFailingAndEmptyFiles) {
    ImportCandidates c;
    c.entries = {std::string("a"), std::string("b")};
    std::tie(c.rows, c.selection) = build_import_rows(c.entries, {}, {});
    EXPECT_EQ(select_all_state(c), (SelectAllState{false, false}));
    // Both rows hold errors, so the press finds nothing to choose.
    press_select_all(c);
    EXPECT_TRUE(c.selection.empty());
    EXPECT_EQ(selection_count_text(c), "0 of 2 selected");
    ImportCandidates empty;
    EXPECT_EQ(selection_count_text(empty), "0 of 0 selected");
    EXPECT_EQ(select_all_state(empty), (SelectAllState{false, false}));
}

TEST(ImportRows, CountTexts) {
    EXPECT_EQ(import_button_label(1), "Import 1 connection");
    EXPECT_EQ(import_button_label(0), "Import 0 connections");
    EXPECT_EQ(exported_text(1), "Exported 1 connection.");
    EXPECT_EQ(exported_text(0), "Exported 0 connections.");
    // The skipped sentence appears when that count is above zero and is left out at zero.
    EXPECT_EQ(imported_text(ImportOutcome{{}, {}, 0, 3}), "Imported 0 connections. 3 skipped.");
    EXPECT_EQ(imported_text(ImportOutcome{{}, {}, 1, 0}), "Imported 1 connection.");
}

TEST(ImportRows, Heights) {
    EXPECT_FLOAT_EQ(import_row_height(ImportRow{"a", "s", std::nullopt, std::nullopt, false}), 52.85f);
    // A note adds 17.95 to the height of a plain row: 70.8 - 52.85.
    EXPECT_FLOAT_EQ(import_row_height(ImportRow{"a", "s", std::string("n"), std::nullopt, false}), 70.8f);
    EXPECT_FLOAT_EQ(import_row_height(ImportRow{"", "", std::nullopt, std::string("e"), false}), 48.8f);
}

}  // namespace
}  // namespace korvel::app
