/*
 * Decides whether a frame needs presenting by turning its draw data and target into one byte
 * string and comparing that with the string of the last frame let through. PresentGate owns both
 * buffers and swaps them when it answers true, so the caller has to present after a true answer.
 * Draw callbacks defeat the comparison and force a present.
 */
#include "ui/kit/present_gate.hpp"

#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace korvel::ui {
namespace {

// Used field by field, so padding bytes with undefined contents never enter the comparison.
template <typename T>
void put(std::vector<std::byte>& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

void put_bytes(std::vector<std::byte>& out, const void* p, std::size_t n) {
    // An empty ImVector can have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n == 0) return;
    const std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}

// A vertex is two positions and a colour with no padding, so its bytes are its value.
static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32));

}  // namespace

// Each array is preceded by its length, so the same bytes split differently between buffers do not
// compare equal.
void flatten_frame(const ImDrawData& data, const FrameTarget& target, std::vector<std::byte>& out) {
    // Clearing keeps the capacity, so frames of similar size need no new allocation.
    out.clear();
    put(out, data.DisplayPos.x);
    put(out, data.DisplayPos.y);
    put(out, data.DisplaySize.x);
    put(out, data.DisplaySize.y);
    put(out, data.FramebufferScale.x);
    put(out, data.FramebufferScale.y);
    put(out, target.width);
    put(out, target.height);
    put(out, target.clear);
    put(out, data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        put(out, list.VtxBuffer.Size);
        put_bytes(out, list.VtxBuffer.Data, std::size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        put(out, list.IdxBuffer.Size);
        put_bytes(out, list.IdxBuffer.Data, std::size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        put(out, list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            put(out, cmd.ClipRect.x);
            put(out, cmd.ClipRect.y);
            put(out, cmd.ClipRect.z);
            put(out, cmd.ClipRect.w);
            // Textures and callbacks enter as handle values, not by what they refer to.
            put(out, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            put(out, cmd.VtxOffset);
            put(out, cmd.IdxOffset);
            put(out, cmd.ElemCount);
            put(out, reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
            put(out, reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
        }
    }
}

bool has_user_callback(const ImDrawData& data) {
    for (int i = 0; i < data.CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer)
            if (cmd.UserCallback != nullptr && cmd.UserCallback != ImDrawCallback_ResetRenderState)
                return true;
    return false;
}

bool PresentGate::should_present(const ImDrawData& data, const FrameTarget& target) {
    flatten_frame(data, target, current_);
    // The callback scan comes last because it matters only when the bytes are equal.
    if (valid_ && current_ == presented_ && !has_user_callback(data)) return false;
    // Swapping avoids a copy; the old bytes left in current_ are cleared by the next
    // flatten_frame.
    presented_.swap(current_);
    valid_ = true;
    return true;
}

}  // namespace korvel::ui
