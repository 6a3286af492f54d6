#pragma once
// The enabled state of one menu item, named by its tag, as the running
// activity hands it to the menu bar.

#include <cstdint>

struct MenuItemState {
    int32_t tag = 0;
    bool enabled = false;
    bool operator==(const MenuItemState&) const = default;
};
