#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace
{
const QString appFolder = QStringLiteral("Tolva Remote");
const QString fileName = QStringLiteral("Tolva Remote.settings");
// XML 1.0 cannot carry most control characters, not even escaped, and one of them would make
// every later save fail. They are left out of the file (tab, line feed and return stay).
QString xmlText(const std::string& text)
{
    QString out = QString::fromStdString(text);
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xfffe || u == 0xffff;
    });
    return out;
}
} // namespace

QString Settings::defaultFolder()
{
#if defined(Q_OS_LINUX)
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
#else
    // Application Support on macOS, the roaming application-data folder on Windows.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    return base + QLatin1Char('/') + appFolder;
}

QString Settings::defaultFile()
{
    return defaultFolder() + QLatin1Char('/') + fileName;
}

Settings::Settings(QString file) : path(std::move(file))
{
    usable = load();
}

bool Settings::load()
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (!info.exists())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false; // an existing file we cannot read must not be replaced by an empty one
    QXmlStreamReader xml(&f);
    std::map<std::string, std::string> read;
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("VALUE"))
            continue;
        const auto attrs = xml.attributes();
        if (!attrs.hasAttribute(QLatin1String("name")))
            continue;
        read[attrs.value(QLatin1String("name")).toString().toStdString()] =
            attrs.value(QLatin1String("val")).toString().toStdString();
    }
    // A damaged file keeps whatever could be read before the damage.
    values = std::move(read);
    return true;
}

std::string Settings::value(const std::string& key, const std::string& fallback) const
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

bool Settings::contains(const std::string& key) const
{
    return values.count(key) != 0;
}

std::vector<std::string> Settings::keysStartingWith(const std::string& prefix) const
{
    std::vector<std::string> keys;
    for (auto it = values.lower_bound(prefix); it != values.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        keys.push_back(it->first);
    return keys;
}

void Settings::setValue(const std::string& key, const std::string& value)
{
    if (!usable)
        return;
    auto [it, inserted] = values.try_emplace(key, value);
    if (!inserted && it->second == value)
        return;
    it->second = value;
    dirty = true;
}

void Settings::removeValue(const std::string& key)
{
    if (usable && values.erase(key) != 0)
        dirty = true;
}

bool Settings::saveIfNeeded()
{
    if (!usable || !dirty)
        return true;
    // QSaveFile writes "<file>.XXXXXX" and renames it over the file on commit.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("PROPERTIES"));
    for (const auto& [key, value] : values)
    {
        xml.writeEmptyElement(QStringLiteral("VALUE"));
        xml.writeAttribute(QStringLiteral("name"), xmlText(key));
        xml.writeAttribute(QStringLiteral("val"), xmlText(value));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !out.commit())
        return false;
    dirty = false;
    return true;
}
