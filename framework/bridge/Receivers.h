#pragma once
// One interface per receiver of the bridge, made from the operation lists:
// every operation is virtual with a do-nothing default that answers 0, false,
// null, an empty string or an all-zero size, which is also the answer when
// the hub has no such receiver. An interface class implements the receiver
// it is; nothing implements all of them but the tests' recording hub.

#include "framework/bridge/ReceiverOperations.h"

#include <tuple>
#include <type_traits>

// The answer of a receiver that is not there.
template <class R>
R EmptyAnswer()
{
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// Which receiver an interface is; the hub keeps one of each.
enum class ReceiverKind {
    HubState,
    NotationView,
    NotationScrollView,
    TextEditor,
    MainView,
    BottomPanel,
    RightPanel,
    PlayBar,
    HeaderView,
    TopHeaderView,
    KeyboardView,
    Keyboard,
    Notation,
    Count
};

class Receiver {
public:
    virtual ~Receiver() = default;
};

#define MELVANE_RECEIVER_DEFAULT(C, kind, R, Name, Params, Args) \
    virtual R Name Params                                        \
    {                                                            \
        (void)std::forward_as_tuple Args;                        \
        return EmptyAnswer<R>();                                 \
    }

#define MELVANE_DECLARE_RECEIVER(Class, Kind, Operations)              \
    class Class : public Receiver {                                    \
    public:                                                            \
        static constexpr ReceiverKind kKind = ReceiverKind::Kind;      \
        Operations(MELVANE_RECEIVER_DEFAULT, Class)                    \
    };

// Every receiver: its interface, its kind and its operation list.
#define MELVANE_RECEIVERS(X)                                                         \
    X(HubStateReceiver, HubState, MELVANE_HUB_STATE_OPERATIONS)                       \
    MELVANE_RECEIVERS_BUT_HUB_STATE(X)

// The receivers other than the hub's own state: views and core objects.
#define MELVANE_RECEIVERS_BUT_HUB_STATE(X)                                           \
    X(NotationViewReceiver, NotationView, MELVANE_NOTATION_VIEW_OPERATIONS)           \
    X(NotationScrollViewReceiver, NotationScrollView, MELVANE_NOTATION_SCROLL_VIEW_OPERATIONS) \
    X(TextEditorReceiver, TextEditor, MELVANE_TEXT_EDITOR_OPERATIONS)                 \
    X(MainViewReceiver, MainView, MELVANE_MAIN_VIEW_OPERATIONS)                       \
    X(BottomPanelReceiver, BottomPanel, MELVANE_BOTTOM_PANEL_OPERATIONS)              \
    X(RightPanelReceiver, RightPanel, MELVANE_RIGHT_PANEL_OPERATIONS)                 \
    X(PlayBarReceiver, PlayBar, MELVANE_PLAY_BAR_OPERATIONS)                          \
    X(HeaderViewReceiver, HeaderView, MELVANE_HEADER_VIEW_OPERATIONS)                 \
    X(TopHeaderViewReceiver, TopHeaderView, MELVANE_TOP_HEADER_VIEW_OPERATIONS)       \
    X(KeyboardViewReceiver, KeyboardView, MELVANE_KEYBOARD_VIEW_OPERATIONS)           \
    X(KeyboardReceiver, Keyboard, MELVANE_KEYBOARD_OPERATIONS)                        \
    X(NotationReceiver, Notation, MELVANE_NOTATION_OPERATIONS)

MELVANE_RECEIVERS(MELVANE_DECLARE_RECEIVER)
