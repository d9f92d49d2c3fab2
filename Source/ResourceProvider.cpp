/*
 * Turns a request path into a bare document name, finds that name by a linear, case-sensitive
 * search of the embedded file list, and returns a copy of the bytes with a type taken from the
 * name's ending.
 */
#include "ResourceProvider.h"

#include "BinaryData.h"

std::string requestedName(std::string_view path)
{
    const size_t slash = path.find('/');
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // "/?lang=en" leaves "?lang=en" here, which is cut to nothing and so becomes index.html.
    const size_t query = rest.find('?');
    if (query != std::string_view::npos)
        rest = rest.substr(0, query);
    return rest.empty() ? std::string("index.html") : std::string(rest);
}

std::string mimeTypeFor(std::string_view name)
{
    // Tested in this order; the endings are case-sensitive like the names themselves.
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
    };
    // The length test must come first: for "a" against ".html" the unsigned 1 - 5 would wrap and
    // substr would throw.
    for (const auto& [ending, type] : types)
        if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending)
            return std::string(type);
    return "application/octet-stream";
}

std::optional<Resource> provideResource(std::string_view path)
{
    const std::string name = requestedName(path);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (name != BinaryData::originalFilenames[i])
            continue;
        int size = 0;
        // Both lists share the index: the match is on the file name, the lookup on the resource
        // name at the same position.
        const char* bytes = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
        if (bytes == nullptr)
            return std::nullopt;
        // The explicit size keeps zero bytes inside a document.
        return Resource{std::string(bytes, static_cast<size_t>(size)), mimeTypeFor(name)};
    }
    return std::nullopt;
}
