// Serves the embedded documents to the web view: the request path as the view reports it
// ("/remote.js", "/index.html?lang=en") in, the entry's bytes and MIME type out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Resource
{
    std::string data;
    std::string mimeType;
};

// The document name a request path asks for: the text after the first "/" (nothing when there is
// no "/"), cut at the first "?"; an empty name means "index.html".
std::string requestedName(std::string_view path);

// The MIME type for a requested name, by its ending.
std::string mimeTypeFor(std::string_view name);

// The resource for a request path, or nothing when no document has exactly that file name. The
// documents form one flat folder: a name with a folder part never matches.
std::optional<Resource> provideResource(std::string_view path);
