// The SSH tunnel's fields: the bastion and its port, the user, the method and its secret, and the notes
// on where secrets go and on the pinned host key. Secrets are masked and never read back from storage.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/views/connection/connection_window.hpp"
#include "ui/views/connection/form_parts.hpp"

namespace korvel::ui {
namespace {

using namespace conn_form;

constexpr float kBrowseGap = 8;
constexpr std::string_view kSavedSecret = "Saved - leave blank to keep";

}  // namespace

void show_ssh_section(Ui& ui, ConnForm& form) {
    const ThemeColors& t = ui.theme();
    const app::ConnDialog& d = form.dialog;
    // The text fields write straight into this draft and then add their field to the edited list.
    // The method and the Browse button are only reported in the input.
    app::SshDraft& ssh = form.dialog.draft.ssh;
    const app::SecretStorage storage = form.frame.storage;
    std::vector<app::ConnFormField>& touched = form.in.edited;
    auto message = [&](app::ConnFormField f) { return app::first_message(d.errors, f); };

    const Point at = ui.cursor();
    // The section's height depends on the method and on the messages shown, so it is drawn in a
    // very tall scope and measured at the end.
    Ui s = ui.child(Rect{at.x, at.y, std::max(1.0f, ui.available_width()), 100000}, Flow::TopDown, 0x737368u);
    s.set_spacing(8, 0);
    // A tunnel that is off still lays out its fields with their texts, only disabled and dimmed,
    // so flipping the switch does not move what is below. The guard is a local that lives to the
    // end of the function and so covers everything drawn there.
    s.set_enabled(ssh.enabled);
    const OpacityGuard grey(s.painter(), ssh.enabled ? 1.0f : 0.45f);
    const float width = s.available_width();

    // At 600 px the host gets 600 - 140 - 14 = 446 px and the port 140, which with the gap fills
    // the width exactly.
    columns(
        s, width - kPortColumn - kColumnGap, kColumnGap, kPortColumn,
        [&](Ui& col) {
            if (text_field_block(col, ssh.host,
                                 {.label = "SSH host",
                                  .placeholder = "bastion.example.org",
                                  .monospace = true,
                                  .message = message(app::ConnFormField::SshHost)})
                    .changed)
                touched.push_back(app::ConnFormField::SshHost);
        },
        [&](Ui& col) {
            if (text_field_block(col, ssh.port,
                                 {.label = "Port",
                                  .placeholder = "22",
                                  .monospace = true,
                                  .message = message(app::ConnFormField::SshPort)})
                    .changed)
                touched.push_back(app::ConnFormField::SshPort);
        });
    s.add_space(kFieldSpacingY);
    two_columns(
        s,
        [&](Ui& col) {
            if (text_field_block(col, ssh.user,
                                 {.label = "Username", .message = message(app::ConnFormField::SshUser)})
                    .changed)
                touched.push_back(app::ConnFormField::SshUser);
        },
        [&](Ui& col) {
            field_label(col, "Authenticate with");
            const SegOption methods[] = {{.label = "Password", .value = 0},
                                         {.label = "Private key", .value = 1}};
            // The control changes this local copy, and a pick is handed on through the input. The
            // values are cast to and from SshMethod, so 0 and 1 must match its enumerators.
            std::uint8_t method = std::uint8_t(ssh.auth);
            if (chip_segmented_control(col, methods, method, false, t.text, t.text_faint, col.available_width()))
                form.in.auth_picked = app::SshMethod(method);
        });
    s.add_space(kFieldSpacingY);

    // The branch follows the method in the draft, so a pick made above does not swap the fields in
    // the middle of this frame.
    if (ssh.auth == app::SshMethod::PrivateKey) {
        field_label(s, "Private key");
        // The message is looked up before the row because it is needed twice: for the field's
        // error state and for the note below the row.
        const std::optional<std::string_view> key_message = message(app::ConnFormField::SshKeyPath);
        {
            const Point row_at = s.cursor();
            Ui row = s.child(Rect{row_at.x, row_at.y, width, kFormFieldHeight}, Flow::LeftToRight, 0x6b6579u);
            row.set_spacing(kBrowseGap, 0);
            row.set_cross(Cross::Center);
            // The button is described before the field is drawn because its measured width decides
            // the field's: with 600 px and a 100 px button, 600 - 8 - 100 = 492.
            const ButtonSpec browse{.label = "Browse\u2026",
                                    .icon = std::string(icon::folder_open),
                                    .enabled = form.frame.browse_enabled};
            // The button ends where the fields above end; the path field takes the rest.
            const float field = width - kBrowseGap - button_layout(row, browse).width;
            if (form_text_field(row, ssh.key_path, "e.g. ~/.ssh/id_ed25519", true, std::max(1.0f, field), false,
                                key_message.has_value(), kFormFieldFocus)
                    .changed)
                touched.push_back(app::ConnFormField::SshKeyPath);
            form.in.browse_clicked = show_button(row, browse).clicked;
            // The row's own scope does not advance the section's cursor, so its height is taken
            // here; otherwise the note would lie over the field.
            s.allocate_rect(Size{width, kFormFieldHeight});
        }
        s.add_space(kNoteGap);
        // An error takes the place of the storage note, so the space below the field holds one of
        // them.
        if (key_message)
            error_note(s, *key_message);
        else
            show_field_note(s, icon::lock, app::passphrase_storage_note(storage));
        s.add_space(kFieldSpacingY);
        // A saved passphrase changes only the placeholder; the field shows the draft's own text,
        // masked.
        if (text_field_block(
                s, ssh.passphrase.text(),
                {.label = "Key passphrase",
                 .placeholder = ssh.passphrase_saved ? kSavedSecret : "Only if the key is encrypted",
                 .password = true,
                 .message = message(app::ConnFormField::SshPassphrase)})
                .changed)
            touched.push_back(app::ConnFormField::SshPassphrase);
    } else {
        // The storage note is passed as the hint here, so a message replaces it just as it does
        // under the key path.
        if (text_field_block(s, ssh.password.text(),
                             {.label = "SSH password",
                              .placeholder = ssh.password_saved ? kSavedSecret : "",
                              .password = true,
                              .message = message(app::ConnFormField::SshPassword),
                              .hint = app::password_storage_note(storage),
                              .hint_glyph = icon::lock})
                .changed)
            touched.push_back(app::ConnFormField::SshPassword);
    }
    s.add_space(kFieldSpacingY);
    show_field_note(
        s, icon::shield,
        "The bastion's host key is pinned on the first connection; if it ever changes, the connection is "
        "refused.");
    // The child's extent is measured from the cursor saved at the start and taken from the
    // caller's scope, which then continues below the section.
    const Rect used = s.used();
    ui.allocate_rect(Size{width, std::max(0.0f, used.y + used.height - at.y)});
}

}  // namespace korvel::ui
