// The Recordings tab: a recording running over three recordings of the folder, the newest selected, and
// the empty state of a folder without recordings.
#include <string>
#include <utility>

#include "gallery/gallery.hpp"
#include "ui/views/recordings/recordings_view.hpp"

namespace korvel::gallery {

namespace {

// The store's folder, the running recording and the file paths are all built from this one value,
// so they agree on where the recordings lie.
constexpr std::string_view kRecordingsPageFolder = "/home/ana/.local/share/korvel-app/recordings";

app::RecordingFile recordings_page_file(std::string name, std::int64_t seconds, std::uint64_t size,
                                        std::uint64_t lines) {
    return app::RecordingFile{std::string(kRecordingsPageFolder) + "/" + std::move(name),
                              app::FileTime{seconds, 0}, size, lines};
}

// One profile object is filled and pushed twice. Each push stores a copy, so both id and name must
// be set again before the second. No profile is made for "old-plc", which leaves the third
// recording without a matching connection.
app::Store recordings_page_store() {
    app::Store store;
    store.folders.recordings = std::string(kRecordingsPageFolder);
    engine::ConnectionProfile p;
    p.id = "cold-line";
    p.name = "Cold room line";
    store.profiles.push_back(p);
    p.id = "boiler";
    p.name = "Boiler house";
    store.profiles.push_back(p);
    return store;
}

engine::SharedState recordings_page_status() {
    engine::SharedState s;
    // Times here are in microseconds. The recording starts at 5'000'000, so the difference is
    // 3'723 s and the elapsed time comes to 1 h 2 min 3 s.
    s.changed_at = 3'723'000'000ull + 5'000'000;
    s.recording = engine::RecordingInfo{"cold-line", std::string(kRecordingsPageFolder), 5'000'000, 12'408, 1'862};
    return s;
}

app::RecordingsViewState recordings_page_state() {
    app::RecordingsViewState st;
    st.scanned = true;
    app::RecordingEntry a;
    a.name = "cold-line-20250307-090530";
    a.connection = "cold-line";
    // Days since the Unix epoch times 86'400, plus the time of day: day 20154 is 7 March 2025, and
    // 09:05:30 adds 32'730 s, giving 1'741'338'330. This must agree with the stamp in the name,
    // since nothing here derives one from the other.
    a.started = 20154 * 86'400ll + 9 * 3600 + 5 * 60 + 30;
    a.csv = recordings_page_file(a.name + "-readings.csv", 1'741'338'330, 1'284'311, 12'409);
    a.frames = recordings_page_file(a.name + "-frames.txt", 1'741'338'331, 2'901'004, 3'724);
    // The copy keeps the connection and start time of the first entry; the name and both files are
    // replaced, so that two recordings of the same second differ by the suffix.
    app::RecordingEntry b = a;
    b.name = "cold-line-20250307-090530-2";
    b.csv = recordings_page_file(b.name + "-readings.csv", 1'741'338'200, 48'120, 455);
    b.frames = recordings_page_file(b.name + "-frames.txt", 1'741'338'201, 91'700, 312);
    app::RecordingEntry c;
    c.name = "old-plc-20250211-141200";
    c.connection = "old-plc";  // a connection deleted since
    // Day 20130 is 11 February 2025, and the sum equals the file time of the frames below. This
    // entry gets no csv, so it shows a recording with frames alone.
    c.started = 20130 * 86'400ll + 14 * 3600 + 12 * 60;
    c.frames = recordings_page_file(c.name + "-frames.txt", 1'739'283'120, 640, 8);
    st.entries = {a, b, c};
    return st;
}

}  // namespace

void draw_recordings_page(ui::Ui& page) {
    static engine::SharedState status = recordings_page_status();
    static app::Store store = recordings_page_store();
    static app::RecordingsViewState state = recordings_page_state();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    ui::show_recordings(page, ctx, state);
}

void draw_recordings_empty_page(ui::Ui& page) {
    static engine::SharedState status;
    static app::Store store = recordings_page_store();
    // Marked as scanned but with no entries, and paired with a status that has no recording
    // running: together these make the folder empty rather than not yet read.
    static app::RecordingsViewState state = [] {
        app::RecordingsViewState st;
        st.scanned = true;
        return st;
    }();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    ui::show_recordings(page, ctx, state);
}

}  // namespace korvel::gallery
