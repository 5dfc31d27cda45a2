#include "camsim/scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include "camsim/camsimlog.h"

namespace camsim {

namespace {

class SceneReader {
public:
    explicit SceneReader(const QString& path) : m_settings(path, QSettings::IniFormat) {}

    QSettings& settings() { return m_settings; }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    void fail(const QString& group, const QString& key, const QString& why) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("[%1] %2: %3").arg(group, key, why);
    }

    // The raw text of a key in the current group; a value with commas comes back as one text.
    std::optional<QString> text(const QString& key) {
        m_used.insert(m_settings.group() + QLatin1Char('/') + key);
        if (!m_settings.contains(key))
            return std::nullopt;
        const QVariant value = m_settings.value(key);
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString().trimmed();
    }

    void readDouble(const QString& key, double& target, double low, double high) {
        const auto value = text(key);
        if (!value)
            return;
        bool ok = false;
        const double number = value->toDouble(&ok);
        if (!ok || !std::isfinite(number) || number < low || number > high) {
            fail(m_settings.group(), key,
                 QStringLiteral("expected a number from %1 to %2, found \"%3\"").arg(low).arg(high).arg(*value));
            return;
        }
        target = number;
    }

    template <typename Unsigned>
    void readUnsigned(const QString& key, Unsigned& target, std::uint64_t high, int base = 10) {
        const auto value = text(key);
        if (!value)
            return;
        QString digits = *value;
        if (base == 16 && digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits = digits.mid(2);
        bool ok = false;
        const qulonglong number = digits.toULongLong(&ok, base);
        if (!ok || number > high) {
            fail(m_settings.group(), key,
                 QStringLiteral("expected a %1 number up to %2, found \"%3\"")
                     .arg(base == 16 ? QStringLiteral("hexadecimal") : QStringLiteral("whole"))
                     .arg(high, 0, base)
                     .arg(*value));
            return;
        }
        target = static_cast<Unsigned>(number);
    }

    void readBool(const QString& key, bool& target) {
        const auto value = text(key);
        if (!value)
            return;
        const QString lower = value->toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1")) {
            target = true;
        } else if (lower == QLatin1String("false") || lower == QLatin1String("0")) {
            target = false;
        } else {
            fail(m_settings.group(), key, QStringLiteral("expected true or false, found \"%1\"").arg(*value));
        }
    }

    void readBytes(const QString& key, QByteArray& target, int maxSize) {
        const auto value = text(key);
        if (!value)
            return;
        target = value->toUtf8();
        if (target.size() > maxSize) {
            fail(m_settings.group(), key, QStringLiteral("longer than %1 bytes").arg(maxSize));
        }
    }

    // Hex bytes, separated by blanks or not ("02 43", "0243").
    std::optional<QByteArray> hexBytes(const QString& key, const QString& value) {
        QString digits = value;
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        if (digits.isEmpty() || bytes.size() * 2 != digits.size() ||
            !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]*$")).match(digits).hasMatch()) {
            fail(m_settings.group(), key, QStringLiteral("expected hexadecimal bytes, found \"%1\"").arg(value));
            return std::nullopt;
        }
        return bytes;
    }

    void readCamera(CameraConfig& camera) {
        readDouble(QStringLiteral("pictureRate"), camera.pictureRate, 0.01, 10000);
        if (const auto pacing = text(QStringLiteral("pacing"))) {
            const QString lower = pacing->toLower();
            if (lower == QLatin1String("realtime")) {
                camera.pacing = Pacing::RealTime;
            } else if (lower == QLatin1String("unpaced")) {
                camera.pacing = Pacing::Unpaced;
            } else if (lower == QLatin1String("stepped")) {
                camera.pacing = Pacing::Stepped;
            } else {
                fail(m_settings.group(), QStringLiteral("pacing"),
                     QStringLiteral("expected realtime, unpaced or stepped, found \"%1\"").arg(*pacing));
            }
        }
        if (const auto chunking = text(QStringLiteral("readChunking"))) {
            if (chunking->compare(QLatin1String("unlimited"), Qt::CaseInsensitive) == 0) {
                camera.readChunking = ReadChunking::unlimited();
            } else {
                std::vector<std::uint32_t> sizes;
                const auto parts = chunking->split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
                for (const QString& part : parts) {
                    bool ok = false;
                    const uint size = part.toUInt(&ok);
                    if (!ok) {
                        sizes.clear();
                        break;
                    }
                    sizes.push_back(size);
                }
                ReadChunking parsed =
                    sizes.size() == 1 ? ReadChunking::fixed(sizes.front()) : ReadChunking::cycle(std::move(sizes));
                if (parsed.isValid()) {
                    camera.readChunking = std::move(parsed);
                } else {
                    fail(m_settings.group(), QStringLiteral("readChunking"),
                         QStringLiteral("expected unlimited, a size of at least 1, or a list of sizes; found \"%1\"")
                             .arg(*chunking));
                }
            }
        }
        if (const auto reply = text(QStringLiteral("versionReply"))) {
            if (reply->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
                camera.versionReply.reset();
            } else if (const auto bytes = hexBytes(QStringLiteral("versionReply"), *reply)) {
                if (bytes->size() == 2) {
                    camera.versionReply =
                        std::array<std::uint8_t, 2>{std::uint8_t(bytes->at(0)), std::uint8_t(bytes->at(1))};
                } else {
                    fail(m_settings.group(), QStringLiteral("versionReply"),
                         QStringLiteral("expected two bytes or none, found \"%1\"").arg(*reply));
                }
            }
        }
        readUnsigned(QStringLiteral("garbageBytesPerPicture"), camera.garbageBytesPerPicture, 1 << 20);
    }

    void readBackground(BackgroundConfig& background) {
        readDouble(QStringLiteral("level"), background.level, 0, 100000);
        readDouble(QStringLiteral("gradientX"), background.gradientX, -100000, 100000);
        readDouble(QStringLiteral("gradientY"), background.gradientY, -100000, 100000);
        readDouble(QStringLiteral("vignette"), background.vignette, 0, 1);
        readDouble(QStringLiteral("noise"), background.noise, 0, 64);
        readUnsigned(QStringLiteral("seed"), background.seed, 0xFFFFFFFFull);
        if (const auto spots = text(QStringLiteral("hotSpots"))) {
            background.hotSpots.clear();
            const auto entries = spots->split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& entry : entries) {
                const auto numbers = entry.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                HotSpot spot;
                bool ok = numbers.size() == 4;
                if (ok) {
                    double* fields[] = {&spot.x, &spot.y, &spot.radius, &spot.peak};
                    for (int i = 0; i < 4 && ok; ++i)
                        *fields[i] = numbers[i].toDouble(&ok);
                    ok = ok && spot.radius > 0 && spot.peak >= 0;
                }
                if (!ok) {
                    fail(m_settings.group(), QStringLiteral("hotSpots"),
                         QStringLiteral("expected \"x y radius peak\" entries (radius > 0, peak >= 0), found \"%1\"")
                             .arg(entry.trimmed()));
                    return;
                }
                background.hotSpots.push_back(spot);
            }
        }
    }

    void warnUnusedKeys() {
        for (const QString& key : m_settings.allKeys()) {
            if (!m_used.contains(key))
                qCWarning(lcCamsim).noquote() << m_settings.fileName() << "ignores key" << key;
        }
    }

private:
    QSettings m_settings;
    QString m_error;
    std::set<QString> m_used;
};

}  // namespace

std::unique_ptr<SimBus> loadScene(const QString& path, QString* error) {
    const auto failWith = [&](const QString& why) -> std::unique_ptr<SimBus> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return failWith(QStringLiteral("no readable scene file"));

    SceneReader reader(path);
    QSettings& settings = reader.settings();
    if (settings.status() != QSettings::NoError)
        return failWith(QStringLiteral("not an INI file"));

    settings.beginGroup(QStringLiteral("scene"));
    QString stateFile = reader.text(QStringLiteral("stateFile")).value_or(QString());
    settings.endGroup();
    if (!stateFile.isEmpty() && QFileInfo(stateFile).isRelative())
        stateFile = info.dir().filePath(stateFile);

    CameraConfig defaults;
    settings.beginGroup(QStringLiteral("camera"));
    reader.readCamera(defaults);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("background"));
    reader.readBackground(defaults.background);
    settings.endGroup();
    if (reader.failed())
        return failWith(reader.error());

    // Bridges in the order of their numbers: [bridge0], [bridge1], ...
    std::map<int, QString> groups;
    static const QRegularExpression bridgeGroup(QStringLiteral("^bridge(\\d{1,3})$"));
    for (const QString& group : settings.childGroups()) {
        const auto match = bridgeGroup.match(group);
        if (match.hasMatch())
            groups.emplace(match.captured(1).toInt(), group);
    }

    auto bus = std::make_unique<SimBus>(stateFile);
    int position = 0;
    for (const auto& [number, group] : groups) {
        BridgeConfig bridge;
        bridge.camera = defaults;
        // Two cameras in one scene do not share their noise.
        bridge.camera.background.seed = defaults.background.seed + static_cast<std::uint32_t>(position);
        settings.beginGroup(group);
        reader.readUnsigned(QStringLiteral("vendorId"), bridge.vendorId, 0xFFFF, 16);
        reader.readUnsigned(QStringLiteral("productId"), bridge.productId, 0xFFFF, 16);
        reader.readBytes(QStringLiteral("manufacturer"), bridge.manufacturer, 32);
        reader.readBytes(QStringLiteral("manufacturerId"), bridge.manufacturerId, 16);
        reader.readBytes(QStringLiteral("description"), bridge.description, 64);
        reader.readBytes(QStringLiteral("serialNumber"), bridge.serialNumber, 16);
        std::optional<bool> camera;
        if (settings.contains(QStringLiteral("camera"))) {
            bool value = true;
            reader.readBool(QStringLiteral("camera"), value);
            camera = value;
        }
        reader.readBool(QStringLiteral("plugged"), bridge.plugged);
        reader.readUnsigned(QStringLiteral("userAreaSize"), bridge.userAreaSize, 65536);
        std::uint8_t fill = 0xFF;
        reader.readUnsigned(QStringLiteral("userAreaFill"), fill, 0xFF, 16);
        bridge.userArea = QByteArray(static_cast<qsizetype>(bridge.userAreaSize), char(fill));
        if (const auto area = reader.text(QStringLiteral("userArea"))) {
            if (const auto bytes = reader.hexBytes(QStringLiteral("userArea"), *area)) {
                if (bytes->size() > bridge.userArea.size()) {
                    reader.fail(group, QStringLiteral("userArea"), QStringLiteral("larger than userAreaSize"));
                } else {
                    bridge.userArea.replace(0, bytes->size(), *bytes);
                }
            }
        }
        reader.readCamera(bridge.camera);
        if (settings.contains(QStringLiteral("seed"))) {
            reader.readUnsigned(QStringLiteral("seed"), bridge.camera.background.seed, 0xFFFFFFFFull);
        }
        settings.endGroup();
        if (camera.value_or(true) && camera.has_value() &&
            (bridge.vendorId != kCameraVendorId || bridge.productId != kCameraProductId)) {
            reader.fail(group, QStringLiteral("camera"),
                        QStringLiteral("only a 0403:6014 bridge carries the camera firmware"));
        }
        bridge.cameraFirmware = camera.value_or(true);
        if (reader.failed())
            return failWith(reader.error());
        bus->addBridge(bridge);
        ++position;
    }
    reader.warnUnusedKeys();
    qCInfo(lcCamsim).noquote() << "scene" << path << "with" << position << "bridges, state file"
                               << (stateFile.isEmpty() ? QStringLiteral("none") : stateFile);
    return bus;
}

std::unique_ptr<ftdi::Bus> busFromEnvironment(QString* error) {
    const QString path = qEnvironmentVariable(kSceneVariable);
    if (path.isEmpty())
        return nullptr;
    QString why;
    auto bus = loadScene(path, &why);
    if (!bus) {
        qCCritical(lcCamsim).noquote() << "the simulated camera's scene does not load:" << why;
        if (error)
            *error = why;
    }
    return bus;
}

}  // namespace camsim
