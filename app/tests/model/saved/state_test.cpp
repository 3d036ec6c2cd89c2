/*
 * Runs the store of connections, settings and maps against real files in temporary folders. A
 * typical test resolves the folders under a temporary home, prepares files there, calls
 * load_store, changes the store and then reads the files back. Loading does not throw for bad
 * files: it fills load_problem and load_warnings, which the tests compare word for word. Saving
 * has its own rules, checked here as well: unreadable content is set aside once before it is
 * replaced, links are kept, and a failed write leaves the previous file. Tests that look at the
 * log install a logger after loading and end by turning the process-wide level off.
 */
#include "model/saved/state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "capturing_logger.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/desktop/logging.hpp"
#include "model/saved/default_connections.hpp"
#include "support/temp_dir.hpp"
#include "support/test_data.hpp"

namespace korvel::app {
namespace {

using testing::data_file;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Only home is filled in, so the folders are resolved below the temporary folder and the real
// user's files stay out of the test.
Folders folders_in(const TempDir& dir) {
    FolderInputs in;
    in.home = dir.path().string();
    return resolve_folders(in);
}

// Keeps the order of the profiles and any repeated id, so a comparison checks position as well as
// presence.
std::vector<std::string> ids(const Store& s) {
    std::vector<std::string> out;
    for (const auto& p : s.profiles) out.push_back(p.id);
    return out;
}

// The configuration folder as the program makes it: its owner's alone.
void make_config_folder(const Folders& f) {
    std::filesystem::create_directories(f.config);
    // create_directories leaves the mode to the umask, often 0755, and load_store reports such a
    // folder with a warning. Tests that compare the complete list of warnings need this mode to
    // keep that entry out.
    std::filesystem::permissions(f.config, std::filesystem::perms::owner_all);
}

// The copies of `name` set aside in `folder`.
std::vector<std::filesystem::path> broken_copies(const std::filesystem::path& folder,
                                                 const std::string& name) {
    std::vector<std::filesystem::path> copies;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        // What follows the prefix is left open, so callers take the full path from here. Directory
        // order is unspecified too, which is why they require exactly one copy before they use the
        // first.
        if (e.path().filename().string().starts_with(name + ".broken-")) copies.push_back(e.path());
    }
    return copies;
}

// Everything but the id is fixed, so two calls with the same id give equal profiles. Tests rely on
// this when they render a second one to get the expected file content.
ConnectionProfile tcp_profile(std::string id) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = "N";
    p.site = "S";
    p.color = "#000000";
    p.transport = TcpTransport{"h", 502, {}};
    return p;
}

TEST(DefaultConnections, TheTwoBenchProfilesByteForByte) {
    auto defaults = default_connections();
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].id, "simulator");
    EXPECT_EQ(defaults[1].id, "simulator-client");
    EXPECT_EQ(render_connections(defaults), data_file("default_connections.json"));
    // A second call must give equal profiles, so nothing in them may depend on the time, a counter
    // or chance.
    EXPECT_EQ(default_connections(), defaults);
}

TEST(LoadStore, FirstRunInAnEmptyHome) {
    TempDir dir;
    Folders f = folders_in(dir);
    Store s = load_store(f);
    // The optional is read for the message only if the expectation fails, which is exactly when it
    // holds a value.
    EXPECT_FALSE(s.load_problem) << *s.load_problem;
    for (const auto* folder : {&f.config, &f.maps, &f.recordings, &f.logs})
        EXPECT_TRUE(std::filesystem::is_directory(*folder));

    std::vector<std::string> sample_names;
    // A first run writes each sample under its own name, with the very bytes map_to_json gives, so
    // later saves of an unchanged map leave the same content.
    for (const auto& [name, map] : core::sample_maps()) {
        sample_names.push_back(name);
        EXPECT_EQ(slurp(f.maps / name), core::map_to_json(map)) << name;
    }
    EXPECT_EQ(sample_names.size(), 6u);
    EXPECT_EQ(slurp(f.config / "connections.json"), data_file("default_connections.json"));
    EXPECT_EQ(s.profiles, default_connections());
    EXPECT_EQ(ids(s), (std::vector<std::string>{"simulator", "simulator-client"}));

    // The cache holds exactly the six samples, each parsed.
    std::sort(sample_names.begin(), sample_names.end());
    std::vector<std::string> cached;
    for (const auto& [name, entry] : s.map_files) {
        cached.push_back(name);
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const core::Map>>(entry)) << name;
    }
    EXPECT_EQ(cached, sample_names);
    EXPECT_EQ(s.settings, Settings{});
}

TEST(LoadStore, DeletedConnectionsFileBringsBackOnlyWhatIsMissing) {
    TempDir dir;
    Folders f = folders_in(dir);
    // The first load fills the folders. The steps below then damage one sample, delete another and
    // remove connections.json, whose absence alone makes the next load a first run again.
    load_store(f);
    auto samples = core::sample_maps();
    spit(f.maps / samples[0].first, "edited by hand");
    std::filesystem::remove(f.maps / samples[1].first);
    std::filesystem::remove(f.config / "connections.json");

    Store s = load_store(f);
    // A first run fills gaps only: a sample file that exists is kept whatever it holds, and one
    // that is missing is written anew.
    EXPECT_EQ(slurp(f.maps / samples[0].first), "edited by hand");
    EXPECT_EQ(slurp(f.maps / samples[1].first), core::map_to_json(samples[1].second));
    EXPECT_EQ(ids(s), (std::vector<std::string>{"simulator", "simulator-client"}));
    EXPECT_FALSE(s.load_problem);
    // The edited sample is no longer a map, so its entry holds the error text instead. A broken
    // map does not set load_problem, as the line above shows.
    EXPECT_TRUE(std::holds_alternative<std::string>(s.map_files.at(samples[0].first)));
}

TEST(LoadStore, AnExistingEmptyListBringsNoDefaultsBack) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    // A file with an empty list is a user's choice to have no connections. It exists, so this is
    // no first run, and neither the default profiles nor the sample maps are written.
    spit(f.config / "connections.json", "[]");
    Store s = load_store(f);
    EXPECT_TRUE(s.profiles.empty());
    EXPECT_FALSE(s.load_problem);
    EXPECT_EQ(slurp(f.config / "connections.json"), "[]");
    EXPECT_TRUE(s.map_files.empty()) << "no sample maps outside a first run";
}

TEST(LoadStore, NonArrayFileIsReportedKeptAsideAndReplacedOnTheNextSave) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    std::filesystem::create_directories(f.logs);
    spit(f.config / "connections.json", "{\"hand\": \"edited\"}");
    Store s = load_store(f);
    EXPECT_TRUE(s.profiles.empty());
    // The prefix names the file and the rest is the parser's message. Column 0 means that the
    // wrong type was noticed before a character had been consumed.
    EXPECT_EQ(s.load_problem, "connections.json: invalid type: map, expected a sequence at line 1 column 0");
    EXPECT_EQ(slurp(f.config / "connections.json"), "{\"hand\": \"edited\"}")
        << "loading leaves the file alone";

    install_logger(std::make_unique<FileLogger>(f.logs));
    set_max_level(LevelFilter::Debug);
    // The store remembers that the file could not be read. The first save therefore sets the old
    // content aside, logs where it went, and only then writes the new list.
    ASSERT_TRUE(s.upsert_connection(tcp_profile("one")));
    EXPECT_EQ(slurp(f.config / "connections.json"), render_connections({tcp_profile("one")}));

    const auto copies = broken_copies(f.config, "connections.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), "{\"hand\": \"edited\"}");
    std::string log = slurp(f.logs / "korvel-app.log");
    EXPECT_NE(log.find(" WARN  store: connections.json could not be read; its previous content is kept in " +
                       copies[0].string() + "\n"),
              std::string::npos)
        << log;

    // Only once: the next save makes no second copy.
    ASSERT_TRUE(s.upsert_connection(tcp_profile("two")));
    EXPECT_EQ(broken_copies(f.config, "connections.json").size(), 1u);
    set_max_level(LevelFilter::Off);
}

TEST(LoadStore, UnexaminableConnectionsFileIsNoFirstRun) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    // A link to itself cannot be examined (ELOOP): not a missing file, so nothing is written.
    std::filesystem::create_symlink("connections.json", f.config / "connections.json");
    Store s = load_store(f);
    EXPECT_TRUE(s.profiles.empty());
    EXPECT_EQ(s.load_problem, "connections.json: Too many levels of symbolic links (os error 40)");
    // is_symlink looks at the link without following it. A check that follows links would itself
    // fail on this loop.
    EXPECT_TRUE(std::filesystem::is_symlink(f.config / "connections.json"));
    EXPECT_TRUE(s.map_files.empty()) << "no sample maps were written";
    // A save can keep no copy of it, so it does not replace it either.
    EXPECT_FALSE(s.upsert_connection(tcp_profile("x")));
    EXPECT_TRUE(std::filesystem::is_symlink(f.config / "connections.json"));
}

TEST(LoadStore, FolderProblemThenFailedFirstRun) {
    TempDir dir;
    FolderInputs in;
    in.home = dir.path().string();
    // The data folders are to go below a path that is a regular file, so creating them fails with
    // "Not a directory". The configuration folder comes from home and is not affected.
    in.xdg_data_home = (dir / "blocked").string();
    spit(dir / "blocked", "a file where the data folder should be");
    Folders f = resolve_folders(in);
    Store s = load_store(f);
    // The two failures are recorded in turn and the later one stays in load_problem. The missing
    // connections.json that follows is noted in load_warnings alone.
    ASSERT_TRUE(s.load_problem);
    EXPECT_EQ(*s.load_problem, "Could not write the sample files: Not a directory (os error 20)");
    // The toast shows the last; the log gets each.
    EXPECT_EQ(s.load_warnings,
              (std::vector<std::string>{"Could not create the data folders: Not a directory (os error 20)",
                                        "Could not write the sample files: Not a directory (os error 20)",
                                        "connections.json: No such file or directory (os error 2)"}));
    // The defaults are not written once the samples have failed. The file stays missing, so a
    // later load can treat the start as a first run again.
    EXPECT_FALSE(std::filesystem::exists(f.config / "connections.json"));
    EXPECT_TRUE(s.profiles.empty());
}

TEST(LoadStore, FolderProblemAlone) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    std::filesystem::create_directories(f.maps);
    // A regular file takes the place of the recordings folder. maps comes before it and exists
    // already; logs comes after it and must not be created, since the first failure ends the work.
    spit(f.recordings, "blocked");
    Store s = load_store(f);
    EXPECT_EQ(s.load_problem, "Could not create the data folders: Not a directory (os error 20)");
    EXPECT_FALSE(std::filesystem::exists(f.logs)) << "the folders after the failed one are not attempted";
}

TEST(LoadStore, MapsCacheOrderAndEntries) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    std::filesystem::create_directories(f.maps);
    spit(f.config / "connections.json", "[]");
    auto sample = core::sample_maps()[0].second;
    spit(f.maps / "b.json", core::map_to_json(sample));
    // The closing brace is left out, so this is broken JSON and gets the "map JSON: " prefix. The
    // single byte 0xff in bad.json fails earlier, as text, and has no such prefix.
    spit(f.maps / "A.json", "{\"not\": \"a map\"");
    spit(f.maps / "notes.txt", "");
    // The extension is compared with its case, so x.JSON is passed over although it holds a valid
    // map.
    spit(f.maps / "x.JSON", core::map_to_json(sample));
    spit(f.maps / "bad.json", "\xff");
    Store s = load_store(f);
    std::vector<std::string> names;
    for (const auto& [name, entry] : s.map_files) names.push_back(name);
    // Names are in byte order: the capital A comes before b, and b.json before bad.json because a
    // dot sorts below a letter.
    EXPECT_EQ(names, (std::vector<std::string>{"A.json", "b.json", "bad.json"}));
    ASSERT_TRUE(std::holds_alternative<std::string>(s.map_files.at("A.json")));
    EXPECT_TRUE(std::get<std::string>(s.map_files.at("A.json")).starts_with("map JSON: "));
    EXPECT_EQ(*std::get<std::shared_ptr<const core::Map>>(s.map_files.at("b.json")), sample);
    EXPECT_EQ(std::get<std::string>(s.map_files.at("bad.json")), "stream did not contain valid UTF-8");
}

TEST(LoadStore, ManyMapsReadTogetherGiveEachFileItsOwnEntry) {
    // Enough files for several readers at once; good and broken ones interleaved.
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    std::filesystem::create_directories(f.maps);
    spit(f.config / "connections.json", "[]");
    // expected_maps keeps pointers into this list, so it has to live until the end of the test.
    // The const reference ensures that even if the function returns a temporary.
    const auto& samples = core::sample_maps();
    std::map<std::string, std::string> expected_errors;
    std::map<std::string, const core::Map*> expected_maps;
    for (int i = 0; i < 40; ++i) {
        const std::string name = fmt::format("m{:02}.json", i);
        // Of the 40 files, 6 are not UTF-8 (3, 10, 17, 24, 31, 38) and 5 are cut-off JSON (5, 12,
        // 19, 26, 33). The other 29 are samples taken in rotation, so an entry given to the wrong
        // file would show.
        if (i % 7 == 3) {
            spit(f.maps / name, "\xff");
            expected_errors[name] = "stream did not contain valid UTF-8";
        } else if (i % 7 == 5) {
            spit(f.maps / name, "{\"not\": \"a map\"");
            // An empty text stands for a JSON error: below, only its "map JSON: " prefix is
            // checked, not the parser's wording.
            expected_errors[name] = "";
        } else {
            const core::Map& m = samples[std::size_t(i) % samples.size()].second;
            spit(f.maps / name, core::map_to_json(m));
            expected_maps[name] = &m;
        }
    }
    Store s = load_store(f);
    ASSERT_EQ(s.map_files.size(), 40u);
    for (const auto& [name, entry] : s.map_files) {
        if (const auto it = expected_maps.find(name); it != expected_maps.end()) {
            const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry);
            ASSERT_TRUE(map != nullptr && *map != nullptr) << name;
            EXPECT_EQ(**map, *it->second) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(entry)) << name;
        // at() throws for a name in neither table, so an unexpected entry cannot pass unnoticed.
        const std::string& want = expected_errors.at(name);
        if (want.empty()) {
            EXPECT_TRUE(std::get<std::string>(entry).starts_with("map JSON: ")) << name;
        } else {
            EXPECT_EQ(std::get<std::string>(entry), want) << name;
        }
    }
    // Read again, the unchanged maps keep their shared copies.
    const MapFiles before = s.map_files;
    reread_map_files(s);
    for (const auto& [name, map] : expected_maps)
        EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name)),
                  std::get<std::shared_ptr<const core::Map>>(before.at(name)))
            << name;
}

// The store read in two steps, the maps folder apart, is the store read at once: the same maps, the
// same problems in the same order after the other load warnings.
TEST(LoadStore, TheMapsFolderReadApartJoinsTheStoreAsOneReadWould) {
    TempDir dir;
    Folders f = folders_in(dir);
    make_config_folder(f);
    std::filesystem::create_directories(f.maps);
    spit(f.config / "connections.json", "[]");
    // An unclosed object makes settings.json unreadable and gives the one warning expected before
    // the maps are joined.
    spit(f.config / "settings.json", "{");
    const core::Map sample = core::sample_maps()[0].second;
    spit(f.maps / "good.json", core::map_to_json(sample));
    spit(f.maps / "broken.json", "{\"not\": \"a map\"");

    // Loading leaves these files as they are, so the same folder can be read a second time in two
    // steps and compared.
    const Store whole = load_store(f);
    Store apart = load_store_without_maps(f);
    EXPECT_TRUE(apart.map_files.empty());
    EXPECT_EQ(apart.load_warnings.size(), 1u);  // the settings
    const MapFolderRead read = read_map_folder(f.maps);
    ASSERT_EQ(read.warnings.size(), 1u);
    // rfind with a start of 0 can match only at the beginning, so this checks the prefix: the full
    // path, then the kind of error.
    EXPECT_EQ(read.warnings[0].rfind((f.maps / "broken.json").string() + ": map JSON: ", 0), 0u)
        << read.warnings[0];
    take_map_folder(apart, read);

    // The comparison includes the order: the settings warning first, then the one from the maps
    // folder.
    EXPECT_EQ(apart.load_warnings, whole.load_warnings);
    EXPECT_EQ(ids(apart), ids(whole));
    ASSERT_EQ(apart.map_files.size(), whole.map_files.size());
    for (const auto& [name, entry] : whole.map_files) {
        ASSERT_TRUE(apart.map_files.contains(name)) << name;
        const MapFileEntry& mine = apart.map_files.at(name);
        // Equal indexes mean that both entries hold a map or both hold an error text, so the
        // std::get calls below cannot throw.
        ASSERT_EQ(mine.index(), entry.index()) << name;
        if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry)) {
            EXPECT_EQ(*std::get<std::shared_ptr<const core::Map>>(mine), **map) << name;
        } else {
            EXPECT_EQ(std::get<std::string>(mine), std::get<std::string>(entry)) << name;
        }
    }
    // The read's maps are shared with the store, not copied.
    EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(apart.map_files.at("good.json")),
              std::get<std::shared_ptr<const core::Map>>(read.files.at("good.json")));
    // A folder that is not there gives no maps and no problem.
    const MapFolderRead none = read_map_folder(f.maps / "missing");
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.warnings.empty());
}

TEST(LoadStore, SettingsReadSilently) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    spit(f.config / "settings.json", "{\"dark\": false}");
    EXPECT_FALSE(load_store(f).settings.dark);
    // The window lacks its other fields, and one bad part refuses the whole file: even the valid
    // dark value is dropped and the defaults apply. load_problem stays empty for this.
    spit(f.config / "settings.json", "{\"dark\": false, \"window\": {\"width\": 1}}");
    Store s = load_store(f);
    EXPECT_EQ(s.settings, Settings{});
    EXPECT_FALSE(s.load_problem);

    s.settings.polling = false;
    // The save writes to the folder the store was loaded from, so the test can read the result
    // back there.
    save_settings(s);
    EXPECT_FALSE(load_settings_file(f.config / "settings.json")->polling);
}

TEST(LoadStore, ConfigurationFolderIsCreatedForTheOwnerOnly) {
    TempDir dir;
    Folders f = folders_in(dir);
    load_store(f);
    struct stat st {};
    ASSERT_EQ(::stat(f.config.c_str(), &st), 0);
    // The mask 07777 keeps the set-id and sticky bits besides the permissions, so the mode has to
    // be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// An existing configuration folder that others may enter is made 0700, and the log is told (Warn).
TEST(LoadStore, OpenConfigurationFolderIsMadePrivateWithAWarning) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    // The mode is set explicitly because the one create_directories leaves depends on the umask,
    // and the warning quotes the old mode.
    ASSERT_EQ(::chmod(f.config.c_str(), 0755), 0);
    Store s = load_store(f);
    struct stat st {};
    ASSERT_EQ(::stat(f.config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(s.load_problem, std::nullopt);
    ASSERT_FALSE(s.load_warnings.empty());
    // This warning comes first, before those about the files in the folder. It is not a
    // load_problem, since nothing failed to load.
    EXPECT_EQ(s.load_warnings.front(),
              f.config.string() + " was open to other users (mode 0755); its mode is now 0700");
}

// What cannot be loaded as connections.json is a load problem, found at once, and never a first run
// that would write defaults in its place.
TEST(LoadStore, RefusedConnectionsFileIsALoadProblem) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* problem;
    };
    // A read-only open of a fifo normally waits for a writer, and /dev/zero has no end, so both
    // must be refused by type before any reading. The large file is a valid empty list of
    // kConnectionsFileLimit + 2 bytes, so only its size can be the reason. The dangling link must
    // not pass for a missing file.
    const Case cases[] = {
        {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "connections.json: not a regular file"},
        {"endless device", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "connections.json: not a regular file"},
        {"too large", [](const auto& p) { spit(p, "[" + std::string(kConnectionsFileLimit, ' ') + "]"); },
         "connections.json: File too large (os error 27)"},
        {"dangling link",
         [](const auto& p) { std::filesystem::create_symlink("dotfiles/connections.json", p); },
         "connections.json: a link to a missing file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Folders f = folders_in(dir);
        std::filesystem::create_directories(f.config);
        const auto path = f.config / "connections.json";
        // An ASSERT inside these lambdas ends the lambda and not the test, so the checks below run
        // even if the setup has failed.
        c.make(path);
        // symlink_status does not follow links, so for the two link cases the type compared later
        // is that of the link. A load that put a new file in its place would change it.
        const auto type_before = std::filesystem::symlink_status(path).type();
        Store s = load_store(f);
        EXPECT_EQ(s.load_problem, c.problem) << c.what;
        EXPECT_TRUE(s.profiles.empty()) << c.what;
        EXPECT_TRUE(s.map_files.empty()) << c.what << ": no first run";
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type_before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(f.config / "dotfiles")) << c.what;
        // A load problem is also among the warnings, so the log gets it along with the rest.
        EXPECT_NE(std::find(s.load_warnings.begin(), s.load_warnings.end(), c.problem), s.load_warnings.end())
            << c.what;
    }
}

TEST(LoadStore, RefusedSettingsFileGivesTheDefaultsAndAWarning) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* warning;
    };
    const Case cases[] = {
        {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "settings.json: not a regular file"},
        {"endless device", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "settings.json: not a regular file"},
        {"too large", [](const auto& p) { spit(p, std::string(kSettingsFileLimit + 1, ' ')); },
         "settings.json: File too large (os error 27)"},
        {"dangling link", [](const auto& p) { std::filesystem::create_symlink("dotfiles/settings.json", p); },
         "settings.json: a link to a missing file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Folders f = folders_in(dir);
        make_config_folder(f);
        spit(f.config / "connections.json", "[]");
        c.make(f.config / "settings.json");
        Store s = load_store(f);
        EXPECT_EQ(s.settings, Settings{}) << c.what;
        // Unlike connections.json, settings that cannot be read never set load_problem here; they
        // leave the defaults and exactly one warning.
        EXPECT_FALSE(s.load_problem) << c.what;
        EXPECT_EQ(s.load_warnings, std::vector<std::string>{c.warning}) << c.what;
    }
    // The settings read before the window opens fails just as quickly.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "settings.json").c_str(), 0600), 0);
    // load_settings_file gives the bare reason; the "settings.json: " prefix is present only in
    // what load_store records.
    EXPECT_EQ(load_settings_file(dir / "settings.json").error(), "not a regular file");
}

TEST(LoadStore, EachLoadProblemIsLoggedAtWarnWithItsFile) {
    TempDir dir;
    Folders f = folders_in(dir);
    make_config_folder(f);
    std::filesystem::create_directories(f.maps);
    spit(f.config / "connections.json", "{}");
    spit(f.config / "settings.json", "{\"dark\": 1}");
    spit(f.maps / "bad.json", "\xff");
    Store s = load_store(f);
    // The warnings wait in the store until log_load_warnings is called, so the logger can be
    // installed after the load and still get each of them.
    auto* logger = core::testing::install_capturing_logger();
    log_load_warnings(s);
    std::vector<std::string> warnings;
    for (const auto& r : logger->take()) {
        EXPECT_EQ(r.level, Level::Warn) << r.message;
        EXPECT_EQ(r.target, "store");
        warnings.push_back(r.message);
    }
    // The order is connections, settings, maps. The first two are named by file name only, a map
    // by its full path.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "connections.json: invalid type: map, expected a sequence at line 1 column 0");
    EXPECT_TRUE(warnings[1].starts_with("settings.json: ")) << warnings[1];
    EXPECT_EQ(warnings[2], (f.maps / "bad.json").string() + ": stream did not contain valid UTF-8");
    log_load_warnings(s);
    EXPECT_TRUE(logger->take().empty()) << "logged once";
    set_max_level(LevelFilter::Off);
}

TEST(LoadStore, UnreadableSettingsAreKeptAsideOnceBeforeTheFirstSave) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    spit(f.config / "settings.json", "{\"dark\": \"hand-edited\"}");
    Store s = load_store(f);
    EXPECT_EQ(s.settings, Settings{});
    auto* logger = core::testing::install_capturing_logger();
    // The first save sets the hand-edited file aside and writes the defaults. The second finds
    // nothing left to protect, so there must be one copy and one log record after both.
    save_settings(s);
    save_settings(s);

    const auto copies = broken_copies(f.config, "settings.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), "{\"dark\": \"hand-edited\"}");
    EXPECT_EQ(*load_settings_file(f.config / "settings.json"), Settings{});
    auto records = logger->take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].message,
              "settings.json could not be read; its previous content is kept in " + copies[0].string());
    set_max_level(LevelFilter::Off);
}

// A settings.json far over the reader's cap (sparse: no real disk or memory) is not read, copied or
// held in memory before the save: the file itself is renamed aside, and the save writes fresh settings.
TEST(LoadStore, SettingsOverTheCapAreRenamedAsideNotCopied) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    spit(f.config / "settings.json", "{");
    // Growing the file adds a hole that reads as zeros: 256 shifted left by 20 is 268435456 bytes,
    // 256 MiB, in size but hardly any of it on disk.
    std::filesystem::resize_file(f.config / "settings.json", std::uintmax_t(256) << 20);
    struct stat before {};
    ASSERT_EQ(::stat((f.config / "settings.json").c_str(), &before), 0);
    Store s = load_store(f);
    save_settings(s);

    const auto copies = broken_copies(f.config, "settings.json");
    ASSERT_EQ(copies.size(), 1u);
    struct stat aside {};
    ASSERT_EQ(::stat(copies[0].c_str(), &aside), 0);
    // A rename keeps the inode while a copy gets a new one, so equal numbers prove that the file
    // was moved.
    EXPECT_EQ(aside.st_ino, before.st_ino) << "the file itself, not a copy";
    EXPECT_EQ(aside.st_size, before.st_size);
    EXPECT_EQ(*load_settings_file(f.config / "settings.json"), Settings{});
}

TEST(LoadStore, SettingsThatCannotBeKeptAsideAreNotReplaced) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    // A fifo is no regular file whose content could be kept, so the save has to give up, and
    // without waiting on the fifo. The unchanged file type is the evidence.
    ASSERT_EQ(::mkfifo((f.config / "settings.json").c_str(), 0600), 0);
    Store s = load_store(f);
    save_settings(s);
    EXPECT_EQ(std::filesystem::status(f.config / "settings.json").type(), std::filesystem::file_type::fifo);
}

TEST(StoreChanges, SavesThroughLinkedFilesAndKeepsTheLinks) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    std::filesystem::create_directories(dir / "dotfiles");
    spit(dir / "dotfiles" / "connections.json", "[]");
    spit(dir / "dotfiles" / "settings.json", "{\"dark\": false}");
    std::filesystem::create_symlink(dir / "dotfiles" / "connections.json", f.config / "connections.json");
    // One link is absolute and the other relative, so both ways of resolving a target are covered.
    // The configuration folder lies two levels below the temporary home, hence the two steps up.
    std::filesystem::create_symlink("../../dotfiles/settings.json", f.config / "settings.json");
    Store s = load_store(f);
    ASSERT_FALSE(s.load_problem) << *s.load_problem;
    EXPECT_FALSE(s.settings.dark);

    ASSERT_TRUE(s.upsert_connection(tcp_profile("one")));
    s.settings.polling = false;
    save_settings(s);
    // A save that renamed its temporary file over the link would leave a plain file here and old
    // content in the target. The new content has to arrive in the target.
    EXPECT_TRUE(std::filesystem::is_symlink(f.config / "connections.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(f.config / "settings.json"));
    EXPECT_EQ(slurp(dir / "dotfiles" / "connections.json"), render_connections({tcp_profile("one")}));
    EXPECT_FALSE(load_settings_file(dir / "dotfiles" / "settings.json")->polling);
    EXPECT_FALSE(load_settings_file(dir / "dotfiles" / "settings.json")->dark);
}

TEST(StoreChanges, UpsertKeepsThePlaceRemoveAlwaysSaves) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json",
         render_connections({tcp_profile("a"), tcp_profile("b"), tcp_profile("c")}));
    Store s = load_store(f);
    auto changed = tcp_profile("c");
    changed.name = "Changed";
    // A known id is replaced where it stands, here at index 2. An unknown one, such as d below,
    // goes to the end.
    ASSERT_TRUE(s.upsert_connection(changed));
    EXPECT_EQ(ids(s), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.profiles[2].name, "Changed");
    ASSERT_TRUE(s.upsert_connection(tcp_profile("d")));
    EXPECT_EQ(ids(s), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(*parse_connections(slurp(f.config / "connections.json")), s.profiles);

    spit(f.config / "connections.json", "stale");
    // Removing an unknown id changes nothing in memory but still succeeds and writes the list,
    // which the replaced "stale" text makes visible.
    ASSERT_TRUE(s.remove_connection("unknown"));
    EXPECT_EQ(slurp(f.config / "connections.json"), render_connections(s.profiles));

    // The list is now a, b, c, d, a. Removal takes out each profile with the id, not just the
    // first, and leaves b, c, d.
    s.profiles.push_back(tcp_profile("a"));
    ASSERT_TRUE(s.remove_connection("a"));
    EXPECT_EQ(ids(s), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(StoreChanges, FailedSaveKeepsTheChangeInMemory) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    Store s = load_store(f);
    // Saves go through a file with .tmp added to the name. A folder at that path makes opening it
    // fail before connections.json is touched.
    std::filesystem::create_directory(f.config / "connections.json.tmp");
    auto r = s.upsert_connection(tcp_profile("a"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Is a directory (os error 21)");
    // The change is made in memory before the save, so after a failure the store is ahead of the
    // file, and the caller learns it from the error.
    EXPECT_EQ(ids(s), (std::vector<std::string>{"a"}));
    EXPECT_EQ(slurp(f.config / "connections.json"), "[]");
}

TEST(SaveMapFile, WritesAndReplacesTheCacheEntry) {
    TempDir dir;
    Folders f = folders_in(dir);
    Store s = load_store(f);  // a first run: the samples are cached
    // The binding copies the pair, so changing the title below does not alter the list of samples.
    auto [name, map] = core::sample_maps()[0];
    auto before = std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name));
    map.title = "Renamed";
    ASSERT_TRUE(save_map_file(s, name, map));
    EXPECT_EQ(slurp(f.maps / name), core::map_to_json(map));
    auto after = std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name));
    // A save puts a new shared map into the cache and does not modify the old one, which other
    // holders may still be reading.
    EXPECT_NE(after, before);
    EXPECT_EQ(*after, map);
    EXPECT_NE(before->title, "Renamed") << "a holder of the old map keeps it unchanged";
    EXPECT_FALSE(std::filesystem::exists(f.maps / (name + ".tmp")));

    // A name the cache does not know yet is added, so no new read of the folder is needed.
    ASSERT_TRUE(save_map_file(s, "new.korvelmap.json", map));
    EXPECT_TRUE(s.map_files.contains("new.korvelmap.json"));
}

TEST(SaveMapFile, RefusesNamesThatAreNotPlain) {
    TempDir dir;
    Folders f = folders_in(dir);
    std::filesystem::create_directories(f.config);
    spit(f.config / "connections.json", "[]");
    Store s = load_store(f);
    auto map = core::sample_maps()[0].second;
    const std::vector<std::string> bad_names = {
        "", ".", "..", "../escape.json", "sub/x.json", std::string("a\0b", 3)};
    for (const auto& bad : bad_names) {
        auto r = save_map_file(s, bad, map);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().text, "not a plain file name");
    }
    EXPECT_FALSE(std::filesystem::exists(f.config / "escape.json"));
    // A refused name must not leave a cache entry. The cache starts empty because the existing
    // connections.json rules out a first run.
    EXPECT_TRUE(s.map_files.empty());
}

TEST(SaveMapFile, FailureLeavesTheCacheAndThePreviousFile) {
    TempDir dir;
    Folders f = folders_in(dir);
    Store s = load_store(f);
    auto [name, map] = core::sample_maps()[0];
    const std::string previous = slurp(f.maps / name);
    auto cached = std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name));

    // A folder in the place of the temporary file makes the write fail while the previous map file
    // is still whole.
    std::filesystem::create_directory(f.maps / (name + ".tmp"));
    map.title = "Changed";
    ASSERT_FALSE(save_map_file(s, name, map));
    EXPECT_EQ(slurp(f.maps / name), previous);
    // The pointers are compared, not the contents: the cache has to keep the very same map after a
    // failed save.
    EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name)), cached);

    // Now the maps folder itself is gone. The save does not create it again but returns the
    // system's error, and the cached map survives this as well.
    std::filesystem::remove_all(f.maps);
    auto r = save_map_file(s, name, map);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(s.map_files.at(name)), cached);
}

}  // namespace
}  // namespace korvel::app
