// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop panels' struts, read from the X server through Qt's xcb
// connection.
#include "ui/workarea.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <utility>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace ui {

#if QT_CONFIG(xcb)

namespace {

// No more clients than this are looked at: a window manager's list longer
// than that is not a desktop.
constexpr uint32_t MaxClients = 4096;

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t *C, const char *Name) {
    return xcb_intern_atom(C, 1, static_cast<uint16_t>(std::strlen(Name)), Name);
}

// The atom asked for; none where nobody has made it.
xcb_atom_t Atom(xcb_connection_t *C, xcb_intern_atom_cookie_t Cookie) {
    xcb_generic_error_t *Error = nullptr;
    xcb_intern_atom_reply_t *Reply = xcb_intern_atom_reply(C, Cookie, &Error);
    std::free(Error);
    const xcb_atom_t A = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(Reply);
    return A;
}

// The 32-bit values of a property of type Type, at most Count of them.
std::vector<uint32_t> Values(xcb_connection_t *C, xcb_get_property_cookie_t Cookie,
                             xcb_atom_t Type) {
    std::vector<uint32_t> V;
    // A client gone since the list was read answers with an error: no values.
    xcb_generic_error_t *Error = nullptr;
    xcb_get_property_reply_t *Reply = xcb_get_property_reply(C, Cookie, &Error);
    std::free(Error);
    if (Reply && Reply->type == Type && Reply->format == 32) {
        const auto *Data = static_cast<const uint32_t *>(xcb_get_property_value(Reply));
        const int Bytes = xcb_get_property_value_length(Reply);
        if (Bytes > 0)
            V.assign(Data, Data + Bytes / 4);
    }
    std::free(Reply);
    return V;
}

} // namespace

bool ReadPanelStruts(std::vector<TStrut> &Struts, QSize &RootSize) {
    Struts.clear();
    const auto *X11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *C = X11 ? X11->connection() : nullptr;
    if (C == nullptr || xcb_connection_has_error(C))
        return false;
    const xcb_screen_t *Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    if (Screen == nullptr)
        return false;
    RootSize = QSize(Screen->width_in_pixels, Screen->height_in_pixels);
    // Three round trips in all: the atoms, the client list, the struts.
    const xcb_intern_atom_cookie_t AskClientList = AskAtom(C, "_NET_CLIENT_LIST");
    const xcb_intern_atom_cookie_t AskPartial = AskAtom(C, "_NET_WM_STRUT_PARTIAL");
    const xcb_intern_atom_cookie_t AskWhole = AskAtom(C, "_NET_WM_STRUT");
    const xcb_atom_t ClientList = Atom(C, AskClientList);
    const xcb_atom_t Partial = Atom(C, AskPartial);
    const xcb_atom_t Whole = Atom(C, AskWhole);
    if (ClientList == XCB_ATOM_NONE)
        return false;
    const std::vector<uint32_t> Clients =
        Values(C, xcb_get_property(C, 0, Screen->root, ClientList, XCB_ATOM_WINDOW, 0, MaxClients),
               XCB_ATOM_WINDOW);
    if (Partial == XCB_ATOM_NONE && Whole == XCB_ATOM_NONE)
        return true; // no client has ever set a strut
    // Every request first, then the answers. An atom nobody has made names
    // no property anywhere.
    const auto Ask = [C](uint32_t Window, xcb_atom_t Name, uint32_t Count) {
        return Name == XCB_ATOM_NONE
                   ? xcb_get_property_cookie_t{0}
                   : xcb_get_property(C, 0, Window, Name, XCB_ATOM_CARDINAL, 0, Count);
    };
    const auto Answer = [C](xcb_get_property_cookie_t Cookie) {
        return Cookie.sequence == 0 ? std::vector<uint32_t>()
                                    : Values(C, Cookie, XCB_ATOM_CARDINAL);
    };
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> Asked;
    Asked.reserve(Clients.size());
    for (const uint32_t Window : Clients)
        Asked.emplace_back(Ask(Window, Partial, 12), Ask(Window, Whole, 4));
    for (const auto &[PartialCookie, WholeCookie] : Asked) {
        // The partial form wins where a panel sets both.
        std::vector<uint32_t> V = Answer(PartialCookie);
        std::vector<uint32_t> W = Answer(WholeCookie);
        if (V.size() != 12)
            V = std::move(W);
        const TStrut S = StrutFromCardinals(V, RootSize);
        if (S.Left > 0 || S.Right > 0 || S.Top > 0 || S.Bottom > 0)
            Struts.push_back(S);
    }
    return true;
}

#else

bool ReadPanelStruts(std::vector<TStrut> &Struts, QSize &) {
    Struts.clear();
    return false;
}

#endif

} // namespace ui
