/*
 * Declares the adapter kinds, the queries that tell them apart and cursor visibility.
 */
#pragma once
#include <cstdint>

enum VideoAdapterKind : uint8_t {
    adapter_mda = 0,
    adapter_cga = 1,
    adapter_ega_mono = 2,
    adapter_ega_color = 3,
};

bool has_ega_bios();
VideoAdapterKind video_adapter_kind();
uint16_t char_height();
void cursor_hide();
void cursor_show();
