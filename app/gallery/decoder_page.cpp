// The Decoder tab: the demo blob decoded against the cold-room map; an RTU frame whose CRC does not
// match, pasted from register 5 with a first-register text that is not an address; and a narrow tab
// whose header takes two rows.
#include <memory>
#include <string>
#include <utility>

#include "gallery/gallery.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/decoder/decoder_view.hpp"

namespace korvel::gallery {

namespace {

app::Store decoder_page_store() {
    app::Store store;
    for (auto& [file, map] : core::sample_maps())
        store.map_files.emplace(file, std::make_shared<const core::Map>(std::move(map)));
    return store;
}

app::DecoderViewState decoder_page_state() {
    return std::get<app::DecoderViewState>(
        app::init_tab_view_state(app::Tab{std::nullopt, app::tab_kind::Decoder{}}, ""));
}

void decoder_page_draw(ui::Ui& page, app::DecoderViewState& state) {
    static engine::SharedState status;
    static app::Store store = decoder_page_store();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    ui::show_decoder(page, ctx, state);
}

}  // namespace

void draw_decoder_page(ui::Ui& page) {
    static app::DecoderViewState state = decoder_page_state();
    decoder_page_draw(page, state);
}

void draw_decoder_problems_page(ui::Ui& page) {
    static app::DecoderViewState state = [] {
        app::DecoderViewState s = decoder_page_state();
        // Unit 10's reply to a read of three registers from 5, its second data byte changed on the line.
        s.paste_text = "0A 03 06 00 41 00 00 00 07 C5 9D";
        s.first_address = 5;
        s.first_notation = 0;
        s.first_text = "30006";
        s.first_invalid = true;
        return s;
    }();
    decoder_page_draw(page, state);
}

void draw_decoder_narrow_page(ui::Ui& page) {
    static app::DecoderViewState state = decoder_page_state();
    decoder_page_draw(page, state);
}

}  // namespace korvel::gallery
