#pragma once

// Fontconfig reads its configuration (dozens of XML files) and its font caches the first
// time a program asks it anything, which the first window measuring a text does, on the
// program's path to its window. Asked on a thread of its own while Qt starts, that is
// done by the time the window needs it: a start measured with and without this thread
// shows it pays.

#include <thread>

namespace quillot {

// The thread reading the configuration; joined when it is destroyed.
std::jthread ReadFontConfigurationAhead();

}  // namespace quillot
