// A small clipboard manager for the tests, as a desktop session would run one.
// It owns CLIPBOARD_MANAGER; when a program asks it to keep the clipboard
// (a SAVE_TARGETS conversion), it fetches the CLIPBOARD text from its owner
// and answers success, and once that owner has given the selection up (the
// program ended) it owns CLIPBOARD itself and serves the saved text as
// UTF8_STRING and STRING.
//
// Usage: clipboard_manager [--mute]
//   --mute  own CLIPBOARD_MANAGER but never answer, like a manager that hangs.
// Prints "ready" on stdout once it owns the selection, and what it does on
// stderr. Ends on SIGTERM or SIGINT, or when the X server goes away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

struct Atoms {
    Atom clipboard;
    Atom manager;
    Atom saveTargets;
    Atom targets;
    Atom utf8;
    Atom incoming;
    Atom managerMessage;
};

// A SAVE_TARGETS request still waiting for the clipboard's text.
struct PendingSave {
    Window requestor;
    Atom property;
    Time time;
};

class Manager {
public:
    Manager(Display* display, bool mute) : m_display(display), m_mute(mute) {
        const Window root = DefaultRootWindow(display);
        m_window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
        m_atoms.clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_atoms.manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
        m_atoms.saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
        m_atoms.targets = XInternAtom(display, "TARGETS", False);
        m_atoms.utf8 = XInternAtom(display, "UTF8_STRING", False);
        m_atoms.incoming = XInternAtom(display, "TARVO_SAVED_TEXT", False);
        m_atoms.managerMessage = XInternAtom(display, "MANAGER", False);
    }

    bool TakeManagerSelection() {
        XSetSelectionOwner(m_display, m_atoms.manager, m_window, CurrentTime);
        if (XGetSelectionOwner(m_display, m_atoms.manager) != m_window) {
            return false;
        }
        // The announcement a manager makes, as ICCCM describes for manager selections.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = DefaultRootWindow(m_display);
        ev.xclient.message_type = m_atoms.managerMessage;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = static_cast<long>(m_atoms.manager);
        ev.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(m_display, DefaultRootWindow(m_display), False, StructureNotifyMask, &ev);
        XFlush(m_display);
        return true;
    }

    void Run() {
        pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
        while (g_stop == 0) {
            while (XPending(m_display) > 0) {
                XEvent ev;
                XNextEvent(m_display, &ev);
                Handle(ev);
            }
            TakeClipboardWhenFree();
            XFlush(m_display);
            // The owner's going away is seen by asking, every 20 ms.
            const int ready = poll(&pfd, 1, 20);
            if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP)) != 0) {
                std::fprintf(stderr, "clipboard_manager: the X server went away\n");
                return;
            }
        }
    }

private:
    void Handle(const XEvent& ev) {
        switch (ev.type) {
            case SelectionRequest:
                OnRequest(ev.xselectionrequest);
                break;
            case SelectionNotify:
                OnClipboardText(ev.xselection);
                break;
            case SelectionClear:
                if (ev.xselectionclear.selection == m_atoms.clipboard) {
                    std::fprintf(stderr, "clipboard_manager: CLIPBOARD taken by another program\n");
                    m_ownsClipboard = false;
                    m_saved.reset();
                }
                break;
            default:
                break;
        }
    }

    void OnRequest(const XSelectionRequestEvent& req) {
        // An obsolete requestor names no property: the target stands in for it.
        const Atom property = req.property != None ? req.property : req.target;
        bool served = false;
        if (req.selection == m_atoms.manager && req.target == m_atoms.saveTargets) {
            std::fprintf(stderr, "clipboard_manager: SAVE_TARGETS from 0x%lx\n", req.requestor);
            if (m_mute) {
                return;
            }
            m_pending = PendingSave{req.requestor, property, req.time};
            // What the owner offers is fetched now, while it still runs.
            XConvertSelection(m_display, m_atoms.clipboard, m_atoms.utf8, m_atoms.incoming,
                              m_window, req.time);
            return;
        }
        if (req.selection == m_atoms.clipboard && m_ownsClipboard && m_saved) {
            served = Serve(req.requestor, property, req.target);
        }
        Reply(req.requestor, req.selection, req.target, served ? property : None, req.time);
    }

    bool Serve(Window requestor, Atom property, Atom target) {
        if (target == m_atoms.targets) {
            const Atom offered[] = {m_atoms.targets, m_atoms.utf8, XA_STRING};
            XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            return true;
        }
        if (target == m_atoms.utf8 || target == XA_STRING) {
            XChangeProperty(m_display, requestor, property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_saved->data()),
                            static_cast<int>(m_saved->size()));
            std::fprintf(stderr, "clipboard_manager: served %zu bytes\n", m_saved->size());
            return true;
        }
        return false;
    }

    void OnClipboardText(const XSelectionEvent& ev) {
        if (ev.requestor != m_window || !m_pending) {
            return;
        }
        bool saved = false;
        if (ev.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // Texts beyond 1 MB (sent in pieces, INCR) are not kept.
            if (XGetWindowProperty(m_display, m_window, ev.property, 0, 1L << 18, True,
                                   AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                type == m_atoms.utf8 && format == 8 && after == 0) {
                m_saved = std::string(reinterpret_cast<const char*>(data), count);
                saved = true;
                std::fprintf(stderr, "clipboard_manager: saved %lu bytes\n", count);
            }
            if (data != nullptr) {
                XFree(data);
            }
        }
        if (!saved) {
            std::fprintf(stderr, "clipboard_manager: the owner gave no text\n");
        }
        Reply(m_pending->requestor, m_atoms.manager, m_atoms.saveTargets,
              saved ? m_pending->property : None, m_pending->time);
        m_pending.reset();
    }

    void TakeClipboardWhenFree() {
        if (!m_saved || m_ownsClipboard ||
            XGetSelectionOwner(m_display, m_atoms.clipboard) != None) {
            return;
        }
        XSetSelectionOwner(m_display, m_atoms.clipboard, m_window, CurrentTime);
        m_ownsClipboard = XGetSelectionOwner(m_display, m_atoms.clipboard) == m_window;
        if (m_ownsClipboard) {
            std::fprintf(stderr, "clipboard_manager: owns CLIPBOARD now\n");
        }
    }

    void Reply(Window requestor, Atom selection, Atom target, Atom property, Time time) {
        XEvent ev{};
        ev.xselection.type = SelectionNotify;
        ev.xselection.requestor = requestor;
        ev.xselection.selection = selection;
        ev.xselection.target = target;
        ev.xselection.property = property;
        ev.xselection.time = time;
        XSendEvent(m_display, requestor, False, NoEventMask, &ev);
    }

    Display* m_display;
    bool m_mute;
    Window m_window;
    Atoms m_atoms{};
    std::optional<PendingSave> m_pending;
    std::optional<std::string> m_saved;
    bool m_ownsClipboard = false;
};

// A requestor that has gone away by the time of the answer is no reason to end.
int IgnoreXError(Display*, XErrorEvent* error) {
    std::fprintf(stderr, "clipboard_manager: X error %d ignored\n", error->error_code);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool mute = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mute") == 0) {
            mute = true;
        } else {
            std::fprintf(stderr, "usage: clipboard_manager [--mute]\n");
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "clipboard_manager: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(&IgnoreXError);
    std::signal(SIGTERM, &OnSignal);
    std::signal(SIGINT, &OnSignal);
    Manager manager(display, mute);
    if (!manager.TakeManagerSelection()) {
        std::fprintf(stderr, "clipboard_manager: another manager runs\n");
        XCloseDisplay(display);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    manager.Run();
    XCloseDisplay(display);
    return 0;
}
