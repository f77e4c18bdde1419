#pragma once

#include <cstdint>
#include <string>

namespace yqbackend {

class BackendServer;

// Picture files the backend hands out by address (backgrounds, avatars):
// PNG bodies made in memory, so that tests need no files of their own.

// A width x height PNG of one opaque colour (8-bit RGBA, stored deflate).
std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

// Serves SolidPng at the path as "image/png".
void AddPngRoute(BackendServer &server, const std::string &path, int width, int height, uint8_t red, uint8_t green,
                 uint8_t blue);

// Makes the next background reads answer these two parts: state 2 is the
// chosen one, a value "" still sends the member as an empty string.
void AnswerBackground(BackendServer &server, int imageState, const std::string &imageValue, int colourState,
                      const std::string &colourValue);

} // namespace yqbackend
