// Types text on the X display's real keyboard (XTEST) at a steady rate into whatever window has
// the keyboard, and prints one line: the wall-clock time, in milliseconds since the epoch, at which
// each key went down. A page that notes when it painted each key then gives the whole delay from
// the key to the paint, time spent queued in its host included.
// Usage: velm_key_typist <text of lowercase letters, digits and spaces> <milliseconds per key>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

double wall_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

KeySym keysym_of(char letter) {
  return XStringToKeysym(letter == ' ' ? "space" : std::string(1, letter).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velm_key_typist <text> <milliseconds per key>\n";
    return 2;
  }
  const std::string text = argv[1];
  const auto period = std::chrono::duration<double, std::milli>(std::atof(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "no display\n";
    return 1;
  }
  std::vector<double> pressed;
  auto next = std::chrono::steady_clock::now();
  for (char letter : text) {
    KeyCode code = XKeysymToKeycode(display, keysym_of(letter));
    if (code == 0) {
      std::cerr << "no key for '" << letter << "'\n";
      return 1;
    }
    std::this_thread::sleep_until(next);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    pressed.push_back(wall_ms());
    std::this_thread::sleep_until(next + period / 2);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    // A steady rate from the first key: a late wake-up does not push the later keys back.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
  }
  XSync(display, False);
  XCloseDisplay(display);
  std::cout << '[';
  for (std::size_t index = 0; index < pressed.size(); ++index) {
    std::cout << (index == 0 ? "" : ",") << std::fixed << pressed[index];
  }
  std::cout << "]\n";
  return 0;
}
