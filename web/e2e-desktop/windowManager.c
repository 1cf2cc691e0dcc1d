// A window manager just big enough for the desktop flow tests on the bare Xvfb display: it maps,
// moves, resizes and restacks windows as their programs ask, iconifies a window on WM_CHANGE_STATE
// and maximizes or restores it on _NET_WM_STATE. Without one a program's minimize and maximize
// requests go to the root window and nothing happens. It draws no frames and never takes the
// focus itself. It prints "ready" once it manages the screen and runs until it is ended.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

#define MAX_WINDOWS 256

struct Restore {
  Window window;
  int x, y, width, height;
};

static struct Restore maximized[MAX_WINDOWS];
static int maximized_count = 0;

static Display* display;
static Atom wm_state, wm_change_state, net_wm_state, net_max_vert, net_max_horz;

static int another_manager(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  fprintf(stderr, "another window manager runs on this display\n");
  exit(2);
}

// A window may go between its request and our answer.
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static void set_wm_state(Window window, long state) {
  long data[2] = {state, None};
  XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, (unsigned char*)data,
                  2);
}

static struct Restore* restore_of(Window window) {
  for (int i = 0; i < maximized_count; ++i) {
    if (maximized[i].window == window) return &maximized[i];
  }
  return NULL;
}

static void maximize(Window window) {
  if (restore_of(window) != NULL || maximized_count == MAX_WINDOWS) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  maximized[maximized_count++] =
      (struct Restore){window, attributes.x, attributes.y, attributes.width, attributes.height};
  int screen = DefaultScreen(display);
  XMoveResizeWindow(display, window, 0, 0, DisplayWidth(display, screen),
                    DisplayHeight(display, screen));
  Atom states[2] = {net_max_vert, net_max_horz};
  XChangeProperty(display, window, net_wm_state, XA_ATOM, 32, PropModeReplace,
                  (unsigned char*)states, 2);
}

static void restore(Window window) {
  struct Restore* saved = restore_of(window);
  if (saved == NULL) return;
  XMoveResizeWindow(display, window, saved->x, saved->y, saved->width, saved->height);
  *saved = maximized[--maximized_count];
  XDeleteProperty(display, window, net_wm_state);
}

static void change_state(const XClientMessageEvent* message) {
  long action = message->data.l[0];
  Atom first = message->data.l[1];
  Atom second = message->data.l[2];
  if (first != net_max_vert && first != net_max_horz && second != net_max_vert &&
      second != net_max_horz)
    return;
  // 0 removes, 1 adds, 2 toggles.
  int on = action == 1 || (action == 2 && restore_of(message->window) == NULL);
  if (on) {
    maximize(message->window);
  } else {
    restore(message->window);
  }
}

int main(void) {
  display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  wm_state = XInternAtom(display, "WM_STATE", False);
  wm_change_state = XInternAtom(display, "WM_CHANGE_STATE", False);
  net_wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  net_max_vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  net_max_horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);

  Window root = DefaultRootWindow(display);
  XSetErrorHandler(another_manager);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  XSetErrorHandler(ignore_errors);
  printf("ready\n");
  fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapRequest:
        set_wm_state(event.xmaprequest.window, NormalState);
        XMapWindow(display, event.xmaprequest.window);
        break;
      case ConfigureRequest: {
        const XConfigureRequestEvent* request = &event.xconfigurerequest;
        unsigned long mask = request->value_mask;
        // A maximized window keeps the screen's size until it is restored.
        if (restore_of(request->window) != NULL)
          mask &= ~(unsigned long)(CWX | CWY | CWWidth | CWHeight);
        XWindowChanges changes = {.x = request->x,
                                  .y = request->y,
                                  .width = request->width,
                                  .height = request->height,
                                  .border_width = request->border_width,
                                  .sibling = request->above,
                                  .stack_mode = request->detail};
        XConfigureWindow(display, request->window, (unsigned int)mask, &changes);
        break;
      }
      case ClientMessage:
        if (event.xclient.message_type == wm_change_state &&
            event.xclient.data.l[0] == IconicState) {
          set_wm_state(event.xclient.window, IconicState);
          XUnmapWindow(display, event.xclient.window);
        } else if (event.xclient.message_type == net_wm_state) {
          change_state(&event.xclient);
        }
        break;
      case DestroyNotify: {
        struct Restore* saved = restore_of(event.xdestroywindow.window);
        if (saved != NULL) *saved = maximized[--maximized_count];
        break;
      }
      default:
        break;
    }
    XFlush(display);
  }
}
