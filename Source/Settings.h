// The program's small settings file: text values under text keys, in the XML properties form
//   <PROPERTIES><VALUE name="..." val="..."/></PROPERTIES>
// Every save writes a temporary file beside the old one and renames it over it, so a crash or a
// full disk never leaves half a file behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QString>

class Settings
{
public:
    // "Tolva Remote/Tolva Remote.settings" in the user's settings folder ($XDG_CONFIG_HOME, else
    // ~/.config, on Linux; the platform's own folder elsewhere).
    static QString defaultFile();
    // The folder of defaultFile(); the web view keeps its storage in its "WebView" child.
    static QString defaultFolder();

    // Reads the file when it exists. The settings are not available when the folder cannot be
    // created or an existing file cannot be read; then nothing is ever stored.
    explicit Settings(QString file);

    bool available() const { return usable; }
    const QString& file() const { return path; }

    // The value under key, or fallback when there is none (or the settings are not available).
    std::string value(const std::string& key, const std::string& fallback = {}) const;
    bool contains(const std::string& key) const;
    std::vector<std::string> keysStartingWith(const std::string& prefix) const;

    // Changes in memory; saveIfNeeded() writes them.
    void setValue(const std::string& key, const std::string& value);
    void removeValue(const std::string& key);

    // Writes the file when something changed since the last save. False when the write failed
    // (the change stays in memory and the next save tries again).
    bool saveIfNeeded();

private:
    bool load();

    QString path;
    bool usable = false;
    bool dirty = false;
    std::map<std::string, std::string> values;
};
