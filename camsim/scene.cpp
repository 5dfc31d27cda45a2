/*
 * Turns an INI scene file into a simulated bus with its bridges, cameras and scripted contacts.
 * loadScene() reads the shared camera, background and screen groups first, copies them into each
 * bridge as defaults and lets the bridge's own group override camera settings. It then works out
 * each camera's screen area and ground truth, and reads the contacts last, since their coordinates
 * may refer to the area the cameras cover together. SceneReader keeps the first error and the keys
 * asked for; loadScene() checks for errors between stages. busFromEnvironment() takes the path
 * from an environment variable.
 */
#include "camsim/scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStringList>

#include "camsim/camsimlog.h"
#include "camsim/storedsetup.h"

namespace camsim {

namespace {

// A camera's ground truth as the scene file gives it; the area may wait for the screens.
struct TruthSpec {
    std::optional<QRect> area;  // desktop pixels; none: the area the driver will compute
    enum class View { Standard, Corners, Matrix } view = View::Standard;
    std::array<Point2d, 4> corners{};
    Homography matrix;
    LensDistortion lens = presets::distortionFree();
    Mounting mounting;
};

const QRegularExpression& listSeparators() {
    // A run of blanks and commas counts as one separator, so "1, 2" splits into two parts. The
    // static is built once, on first use.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return separators;
}

// The sizes of the screens the driver will see: the running GUI application's, else one 1920 x 1080.
QList<QSize> sceneScreenSizes() {
    QList<QSize> sizes;
    // The cast gives null without an application object and for one without a GUI, so the screen
    // list is asked for only in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            sizes.append(screen->geometry().size());
    }
    if (sizes.isEmpty()) {
        qCInfo(lcCamsim) << "no screens to take the camera areas from; taking one 1920 x 1080 screen";
        sizes.append(QSize(1920, 1080));
    }
    return sizes;
}

// The area camera `k` of `count` covers by the driver's rule: one camera takes screen 0; two
// cameras split a single screen into halves, or take screens 0 and 1 (screen 1 to the right of
// screen 0, its top at 0). The driver leaves other combinations without areas; here every such
// camera looks at screen 0.
QRect automaticArea(const QList<QSize>& screens, int k, int count) {
    const int w0 = screens[0].width(), h0 = screens[0].height();
    // The right half takes the rest of the division: a screen 1367 wide splits into 683 and 684,
    // with no column lost.
    if (count == 2 && screens.size() == 1)
        return k == 0 ? QRect(0, 0, w0 / 2, h0) : QRect(w0 / 2, 0, w0 - w0 / 2, h0);
    // Camera 0 of the two-screen case falls through to the last line, which is screen 0.
    if (count == 2 && screens.size() >= 2 && k == 1)
        return QRect(w0, 0, screens[1].width(), screens[1].height());
    return QRect(0, 0, w0, h0);
}

// Combines the wanted truth with the area that has been settled for the camera. Comes back empty
// when the corners or the matrix give no usable mapping, which loadScene() reports with the
// camera's number. The lens and the mounting are taken over as read.
std::optional<GroundTruthParams> resolveTruth(const TruthSpec& wanted, const QRect& area) {
    GroundTruthParams params;
    params.screenWidth = area.width();
    params.screenHeight = area.height();
    params.areaLeft = area.x();
    params.areaTop = area.y();
    params.lens = wanted.lens;
    params.mounting = wanted.mounting;
    switch (wanted.view) {
        case TruthSpec::View::Standard:
            params.view = presets::standardView(area.width(), area.height());
            break;
        case TruthSpec::View::Corners: {
            const auto view = presets::viewFromCorners(area.width(), area.height(), wanted.corners);
            if (!view)
                return std::nullopt;
            params.view = *view;
            break;
        }
        case TruthSpec::View::Matrix:
            // The inverse is computed for the test alone and dropped; GroundTruth computes its
            // own, and would map no picture point back to the screen without one.
            if (!wanted.matrix.inverted())
                return std::nullopt;
            params.view = wanted.matrix;
            break;
    }
    return params;
}

// Wraps the settings file with typed readers that work on the group currently open, so callers
// must put beginGroup() and endGroup() around them. Readers that fill a target leave it untouched
// when the key is missing, which is how defaults survive. A bad value is recorded through fail()
// and reading goes on, so callers have to ask failed() before they use the results.
class SceneReader {
public:
    explicit SceneReader(const QString& path) : m_settings(path, QSettings::IniFormat) {}

    QSettings& settings() { return m_settings; }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The first error is kept and later ones are dropped. The text cannot be empty because of its
    // fixed parts, so failed() can test the text alone.
    void fail(const QString& group, const QString& key, const QString& why) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("[%1] %2: %3").arg(group, key, why);
    }

    // The raw text of a key in the current group; a value with commas comes back as one text.
    std::optional<QString> text(const QString& key) {
        // Noted before the test for existence, so a key counts as known once it has been asked
        // for. The group is part of the name because warnUnusedKeys() compares with full names
        // such as camera/area.
        m_used.insert(m_settings.group() + QLatin1Char('/') + key);
        if (!m_settings.contains(key))
            return std::nullopt;
        // QSettings splits an unquoted INI value at its commas into a list; joining restores one
        // text for the readers to split by their own rules.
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

    // The number is checked against high and then cast, so the caller must pass a limit that fits
    // the type of target. With base 16 a leading 0x is allowed and removed: "0x0403" and "0403"
    // both give 1027.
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
        // The length is counted in UTF-8 bytes, not in characters, so a two-byte letter uses up
        // two of them. An over-long text is still stored, but the recorded error makes loadScene()
        // stop before a bus is built.
        target = value->toUtf8();
        if (target.size() > maxSize) {
            fail(m_settings.group(), key, QStringLiteral("longer than %1 bytes").arg(maxSize));
        }
    }

    // Blank or comma separated numbers.
    std::optional<std::vector<double>> numbers(const QString& key, const QString& value, const QString& expected) {
        // An empty text gives an empty list and no error, so callers check the count themselves;
        // readTruth() relies on this for "standard", which has no numbers after it.
        std::vector<double> out;
        for (const QString& part : value.split(listSeparators(), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double number = part.toDouble(&ok);
            if (!ok || !std::isfinite(number)) {
                fail(m_settings.group(), key, QStringLiteral("expected %1, found \"%2\"").arg(expected, value));
                return std::nullopt;
            }
            out.push_back(number);
        }
        return out;
    }

    // Leaves the area open when it is auto, and checks the form of the view but not whether it
    // gives a mapping; that is left to resolveTruth(), which knows the area's size.
    void readTruth(TruthSpec& wanted) {
        if (const auto area = text(QStringLiteral("area"))) {
            const QString expected = QStringLiteral("auto or \"x y width height\" with width and height above 0");
            if (area->compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
                // An explicit auto undoes an area taken over from the shared camera group.
                wanted.area.reset();
            } else if (const auto n = numbers(QStringLiteral("area"), *area, expected)) {
                // The numbers have to be whole and at most a million in size, so that the casts
                // below lose nothing and fit an int.
                const bool whole = std::all_of(n->begin(), n->end(),
                                               [](double v) { return v == std::floor(v) && std::fabs(v) <= 1e6; });
                if (n->size() == 4 && whole && (*n)[2] > 0 && (*n)[3] > 0) {
                    wanted.area = QRect(int((*n)[0]), int((*n)[1]), int((*n)[2]), int((*n)[3]));
                } else {
                    fail(m_settings.group(), QStringLiteral("area"),
                         QStringLiteral("expected %1, found \"%2\"").arg(expected, *area));
                }
            }
        }
        if (const auto view = text(QStringLiteral("view"))) {
            const QString expected =
                QStringLiteral("standard, \"corners\" and 8 numbers, or \"homography\" and 9 numbers");
            QStringList words = view->split(listSeparators(), Qt::SkipEmptyParts);
            // Taking off the first word leaves just the numbers in words; an empty value gives an
            // empty kind, which matches no branch and ends in the error below.
            const QString kind = words.isEmpty() ? QString() : words.takeFirst().toLower();
            const auto n = numbers(QStringLiteral("view"), words.join(QLatin1Char(' ')), expected);
            if (!n) {
                return;
            } else if (kind == QLatin1String("standard") && n->empty()) {
                wanted.view = TruthSpec::View::Standard;
            } else if (kind == QLatin1String("corners") && n->size() == 8) {
                wanted.view = TruthSpec::View::Corners;
                for (int i = 0; i < 4; ++i)
                    wanted.corners[i] = {(*n)[2 * i], (*n)[2 * i + 1]};
            } else if (kind == QLatin1String("homography") && n->size() == 9) {
                wanted.view = TruthSpec::View::Matrix;
                // Row by row, the order in which Homography stores its nine numbers.
                std::copy(n->begin(), n->end(), wanted.matrix.m.begin());
            } else {
                fail(m_settings.group(), QStringLiteral("view"),
                     QStringLiteral("expected %1, found \"%2\"").arg(expected, *view));
            }
        }
        if (const auto lens = text(QStringLiteral("lens"))) {
            const QString name = lens->toLower();
            if (name == QLatin1String("none")) {
                wanted.lens = presets::distortionFree();
            } else if (name == QLatin1String("barrel")) {
                wanted.lens = presets::barrel();
            } else if (name == QLatin1String("ninepointmatch")) {
                wanted.lens = presets::ninePointMatch();
            } else if (name == QLatin1String("mismatched")) {
                wanted.lens = presets::mismatched();
            } else {
                fail(m_settings.group(), QStringLiteral("lens"),
                     QStringLiteral("expected none, barrel, ninePointMatch or mismatched, found \"%1\"").arg(*lens));
            }
        }
        if (const auto mounting = text(QStringLiteral("mounting"))) {
            const QStringList words = mounting->toLower().split(listSeparators(), Qt::SkipEmptyParts);
            Mounting m;
            bool ok = words.size() == 2 || (words.size() == 3 && words[2] == QLatin1String("rear"));
            if (ok) {
                static const QStringList lenses{QStringLiteral("tb"), QStringLiteral("ta"), QStringLiteral("tu")};
                // The position in the list is the lens number: tb 0, ta 1, tu 2. An unknown word
                // gives -1 and is caught below.
                m.lensSelect = static_cast<int>(lenses.indexOf(words[0]));
                m.ceiling = words[1] == QLatin1String("ceiling");
                m.rear = words.size() == 3;
                // m.ceiling is false for any second word other than ceiling, so table has to be
                // confirmed here.
                ok = m.lensSelect >= 0 && (m.ceiling || words[1] == QLatin1String("table"));
            }
            if (ok) {
                wanted.mounting = m;
            } else {
                fail(m_settings.group(), QStringLiteral("mounting"),
                     QStringLiteral("expected \"TB|TA|TU ceiling|table [rear]\", found \"%1\"").arg(*mounting));
            }
        }
    }

    // Hex bytes, separated by blanks or not ("02 43", "0243").
    std::optional<QByteArray> hexBytes(const QString& key, const QString& value) {
        QString digits = value;
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        // fromHex() skips characters that are not hex digits, so its result alone proves little.
        // The length test catches an odd count of digits: "123" gives two bytes, and 4 is not 3.
        // The pattern is needed for text such as "0x24", whose digits 0, 2 and 4 also give two
        // bytes and so match its four characters.
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        if (digits.isEmpty() || bytes.size() * 2 != digits.size() ||
            !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]*$")).match(digits).hasMatch()) {
            fail(m_settings.group(), key, QStringLiteral("expected hexadecimal bytes, found \"%1\"").arg(value));
            return std::nullopt;
        }
        return bytes;
    }

    // Runs once for the shared camera group and then for each bridge on a copy of those values, so
    // a key left out keeps the shared setting.
    void readCamera(CameraConfig& camera, TruthSpec& truth) {
        readTruth(truth);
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
                        // One word that is not a number empties the list, so the test below judges
                        // an empty cycle and not the sizes read so far.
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
        readUnsigned(QStringLiteral("outsideRunsPerPicture"), camera.trackingFaults.outsideRuns, 1 << 16);
        readUnsigned(QStringLiteral("floodRunsPerPicture"), camera.trackingFaults.floodRuns, 1 << 16);
    }

    // The [contacts] group. Coordinates in area units are turned into desktop pixels over `cover`.
    ContactScript readContacts(const QRect& cover) {
        ContactScript script;
        if (const auto unit = text(QStringLiteral("unit"))) {
            const QString lower = unit->toLower();
            if (lower == QLatin1String("seconds")) {
                script.setUnit(ContactScript::TimeUnit::Seconds);
            } else if (lower == QLatin1String("pictures")) {
                script.setUnit(ContactScript::TimeUnit::Pictures);
            } else {
                fail(m_settings.group(), QStringLiteral("unit"),
                     QStringLiteral("expected seconds or pictures, found \"%1\"").arg(*unit));
            }
        }
        double loop = 0;
        readDouble(QStringLiteral("loop"), loop, 0, 1e9);
        script.setLoop(loop);
        // Has to be known before the strokes are read, since point() uses it to place their
        // coordinates.
        bool fractions = false;
        if (const auto coordinates = text(QStringLiteral("coordinates"))) {
            const QString lower = coordinates->toLower();
            if (lower == QLatin1String("area")) {
                fractions = true;
            } else if (lower != QLatin1String("pixels")) {
                fail(m_settings.group(), QStringLiteral("coordinates"),
                     QStringLiteral("expected pixels or area, found \"%1\"").arg(*coordinates));
            }
        }
        if (const auto lasers = text(QStringLiteral("lasers"))) {
            if (const auto ids = numbers(QStringLiteral("lasers"), *lasers, QStringLiteral("contact ids"))) {
                for (double id : *ids)
                    script.setKind(static_cast<int>(id), ContactKind::Laser);
            }
        }
        const std::pair<const char*, ContactKind> looks[] = {{"penLook", ContactKind::Pen},
                                                             {"laserLook", ContactKind::Laser}};
        for (const auto& [key, kind] : looks) {
            const QString name = QString::fromLatin1(key);
            if (const auto value = text(name)) {
                const QString expected = QStringLiteral("\"radius peak\", radius from %1 to %2, peak above 0")
                                             .arg(SpotLook::kMinRadius)
                                             .arg(SpotLook::kMaxRadius);
                const auto n = numbers(name, *value, expected);
                if (n && n->size() == 2 && (*n)[0] >= SpotLook::kMinRadius && (*n)[0] <= SpotLook::kMaxRadius &&
                    (*n)[1] > 0) {
                    script.setLook(kind, SpotLook{(*n)[0], (*n)[1]});
                } else if (n) {
                    // Reached with numbers that are readable but wrong in count or range;
                    // unreadable ones were reported by numbers() already.
                    fail(m_settings.group(), name, QStringLiteral("expected %1, found \"%2\"").arg(expected, *value));
                }
            }
        }

        // stroke1, stroke2, ... in the order of their numbers.
        std::map<int, QString> strokes;
        static const QRegularExpression strokeKey(QStringLiteral("^stroke(\\d{1,6})$"));
        for (const QString& key : m_settings.childKeys()) {
            const auto match = strokeKey.match(key);
            if (match.hasMatch())
                strokes.emplace(match.captured(1).toInt(), key);
        }
        const auto point = [&](double x, double y) {
            // With a cover of 1920 x 1080 at (0, 0), the area point (0.5, 0.25) becomes desktop
            // pixel (960, 270).
            return fractions ? Point2d{cover.x() + x * cover.width(), cover.y() + y * cover.height()} : Point2d{x, y};
        };
        for (const auto& [number, key] : strokes) {
            const QString value = text(key).value_or(QString());
            const QString expected = QStringLiteral(
                "\"tap ID T DURATION X Y\", \"line ID T DURATION X1 Y1 X2 Y2\", \"path ID T DURATION X1 Y1 ...\", "
                "\"press ID T X Y\" or \"release ID T\"");
            QStringList words = value.split(listSeparators(), Qt::SkipEmptyParts);
            const QString kind = words.isEmpty() ? QString() : words.takeFirst().toLower();
            const auto n = numbers(key, words.join(QLatin1Char(' ')), expected);
            if (!n)
                break;
            const std::vector<double>& v = *n;
            // Tested for emptiness first, because the id is read from v[0]. v holds the numbers
            // after the word: the id, the time, then a duration for tap, line and path, or the
            // point at once for press.
            const bool wholeId = !v.empty() && v[0] == std::floor(v[0]) && std::fabs(v[0]) < 1e6;
            const bool timed = v.size() >= 3 && v[1] >= 0 && v[2] > 0;
            if (wholeId && kind == QLatin1String("tap") && v.size() == 5 && timed) {
                script.tap(int(v[0]), point(v[3], v[4]), v[1], v[2]);
            } else if (wholeId && kind == QLatin1String("line") && v.size() == 7 && timed) {
                script.line(int(v[0]), point(v[3], v[4]), point(v[5], v[6]), v[1], v[2]);
            } else if (wholeId && kind == QLatin1String("path") && v.size() >= 5 && v.size() % 2 == 1 && timed) {
                std::vector<Point2d> points;
                // Coordinates start after id, time and duration. The count is odd and at least 5,
                // so there is at least one point and no x without its y.
                for (std::size_t i = 3; i + 1 < v.size(); i += 2)
                    points.push_back(point(v[i], v[i + 1]));
                script.path(int(v[0]), points, v[1], v[2]);
            } else if (wholeId && kind == QLatin1String("press") && v.size() == 4 && v[1] >= 0) {
                script.press(v[1], int(v[0]), point(v[2], v[3]));
            } else if (wholeId && kind == QLatin1String("release") && v.size() == 2 && v[1] >= 0) {
                script.release(v[1], int(v[0]));
            } else {
                fail(m_settings.group(), key, QStringLiteral("expected %1, found \"%2\"").arg(expected, value));
                // Later strokes could add no more than a further error, and the first one is kept
                // anyway.
                break;
            }
        }
        return script;
    }

    void readBackground(BackgroundConfig& background) {
        readDouble(QStringLiteral("level"), background.level, 0, 100000);
        readDouble(QStringLiteral("gradientX"), background.gradientX, -100000, 100000);
        readDouble(QStringLiteral("gradientY"), background.gradientY, -100000, 100000);
        readDouble(QStringLiteral("vignette"), background.vignette, 0, 1);
        readDouble(QStringLiteral("noise"), background.noise, 0, 64);
        readUnsigned(QStringLiteral("seed"), background.seed, 0xFFFFFFFFull);
        if (const auto spots = text(QStringLiteral("hotSpots"))) {
            // The key replaces the whole list of spots; it does not add to spots set before.
            background.hotSpots.clear();
            // Commas part the spots and blanks the four numbers of a spot: "100 80 5 20, 300 200 8
            // 40" gives two spots.
            const auto entries = spots->split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& entry : entries) {
                const auto numbers = entry.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                HotSpot spot;
                bool ok = numbers.size() == 4;
                if (ok) {
                    double* fields[] = {&spot.x, &spot.y, &spot.radius, &spot.peak};
                    // ok is part of the loop condition, so a number that cannot be read stops the
                    // loop and is not covered up by a later good one.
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

    void readScreen(ScreenLook& look) {
        readDouble(QStringLiteral("white"), look.white, 0, 100000);
        readDouble(QStringLiteral("blur"), look.blur, 0, 20);
        readDouble(QStringLiteral("falloff"), look.falloff, 0, 1);
        if (const auto centre = text(QStringLiteral("falloffCentre"))) {
            const QString expected = QStringLiteral("\"x y\", fractions of the area from 0 to 1");
            const auto n = numbers(QStringLiteral("falloffCentre"), *centre, expected);
            if (n && n->size() == 2 && (*n)[0] >= 0 && (*n)[0] <= 1 && (*n)[1] >= 0 && (*n)[1] <= 1) {
                look.falloffCentre = {(*n)[0], (*n)[1]};
            } else if (n) {
                fail(m_settings.group(), QStringLiteral("falloffCentre"),
                     QStringLiteral("expected %1, found \"%2\"").arg(expected, *centre));
            }
        }
    }

    // The simulated user who taps the calibration targets, from the [contacts] group.
    void readTargetTaps(TargetTapConfig& taps) {
        // Shares the [contacts] group with readContacts(), so it has to run before that group is
        // closed.
        if (const auto value = text(QStringLiteral("targetTaps"))) {
            const QString lower = value->toLower();
            if (lower == QLatin1String("on") || lower == QLatin1String("true")) {
                taps.enabled = true;
            } else if (lower == QLatin1String("off") || lower == QLatin1String("false")) {
                taps.enabled = false;
            } else {
                fail(m_settings.group(), QStringLiteral("targetTaps"),
                     QStringLiteral("expected on or off, found \"%1\"").arg(*value));
            }
        }
        readDouble(QStringLiteral("targetTapScatter"), taps.scatter, 0, 1000);
        readUnsigned(QStringLiteral("targetTapSeed"), taps.seed, 0xFFFFFFFFull);
    }

    void warnUnusedKeys() {
        // allKeys() lists names relative to the open group, so this has to run with no group open,
        // and after the last reader, or keys still to be read would be reported.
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
    // The file's path goes in front of each message, and a caller that passes no error pointer
    // just gets null.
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
    // A relative name is taken from the scene file's folder, not from the working directory, so
    // the same scene finds its state file wherever the program is started.
    if (!stateFile.isEmpty() && QFileInfo(stateFile).isRelative())
        stateFile = info.dir().filePath(stateFile);

    CameraConfig defaults;
    TruthSpec defaultTruth;
    settings.beginGroup(QStringLiteral("camera"));
    reader.readCamera(defaults, defaultTruth);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("background"));
    reader.readBackground(defaults.background);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("screen"));
    reader.readScreen(defaults.screen);
    settings.endGroup();
    // Errors in the shared groups end the load here, before their values are copied into bridges.
    if (reader.failed())
        return failWith(reader.error());

    // Bridges in the order of their numbers: [bridge0], [bridge1], ...
    std::map<int, QString> groups;
    // Up to three digits; gaps in the numbering are fine, since position below counts the bridges
    // found and not their numbers.
    static const QRegularExpression bridgeGroup(QStringLiteral("^bridge(\\d{1,3})$"));
    for (const QString& group : settings.childGroups()) {
        const auto match = bridgeGroup.match(group);
        if (match.hasMatch())
            groups.emplace(match.captured(1).toInt(), group);
    }

    std::vector<std::pair<BridgeConfig, TruthSpec>> bridges;
    std::vector<bool> calibratedBefore;  // per bridge: storedSetup=automatic
    int position = 0;
    for (const auto& [number, group] : groups) {
        BridgeConfig bridge;
        TruthSpec truth = defaultTruth;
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
        // Size and fill have to be read before this line, because the area is made in full here
        // and userArea then overwrites its first bytes. With size 4, fill FF and userArea 02 43 it
        // holds 02 43 FF FF.
        bridge.userArea = QByteArray(static_cast<qsizetype>(bridge.userAreaSize), char(fill));
        if (const auto area = reader.text(QStringLiteral("userArea"))) {
            if (const auto bytes = reader.hexBytes(QStringLiteral("userArea"), *area)) {
                // Checked because replace() would make the area longer than the size set for it.
                if (bytes->size() > bridge.userArea.size()) {
                    reader.fail(group, QStringLiteral("userArea"), QStringLiteral("larger than userAreaSize"));
                } else {
                    bridge.userArea.replace(0, bytes->size(), *bytes);
                }
            }
        }
        bool storedSetup = false;
        if (const auto setup = reader.text(QStringLiteral("storedSetup"))) {
            if (*setup == QLatin1String("automatic"))
                storedSetup = true;
            else if (*setup != QLatin1String("none"))
                reader.fail(group, QStringLiteral("storedSetup"), QStringLiteral("automatic or none"));
        }
        reader.readCamera(bridge.camera, truth);
        // A seed key in the bridge's group replaces the one derived from its position. With a
        // shared seed of 7, bridge0 and bridge3 alone in a file get 7 and 8.
        if (settings.contains(QStringLiteral("seed"))) {
            reader.readUnsigned(QStringLiteral("seed"), bridge.camera.background.seed, 0xFFFFFFFFull);
        }
        settings.endGroup();
        // Complains just about an explicit camera=true on a bridge with other ids. Without the key
        // such a bridge loads, and with camera=false the ids are not looked at here.
        if (camera.value_or(true) && camera.has_value() &&
            (bridge.vendorId != kCameraVendorId || bridge.productId != kCameraProductId)) {
            reader.fail(group, QStringLiteral("camera"),
                        QStringLiteral("only a 0403:6014 bridge carries the camera firmware"));
        }
        bridge.cameraFirmware = camera.value_or(true);
        if (reader.failed())
            return failWith(reader.error());
        bridges.emplace_back(bridge, truth);
        // Grows in step with bridges, because the loop below reads both with the same index.
        calibratedBefore.push_back(storedSetup);
        ++position;
    }

    // The cameras' areas and truths, and the rectangle they cover together (area units of contacts).
    const bool anyAutomatic = std::any_of(bridges.begin(), bridges.end(),
                                          [](const auto& b) { return b.first.hasCamera() && !b.second.area; });
    // The screens are asked for when at least one camera has no area of its own. An empty list
    // therefore means that each camera names its area.
    const QList<QSize> screens = anyAutomatic ? sceneScreenSizes() : QList<QSize>{};
    // Bridges without a camera are left out, because automaticArea() shares out the screens by the
    // number of cameras.
    const int cameraCount = static_cast<int>(
        std::count_if(bridges.begin(), bridges.end(), [](const auto& b) { return b.first.hasCamera(); }));
    QRect cover;
    int k = 0;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        auto& [bridge, truth] = bridges[b];
        if (!bridge.hasCamera())
            continue;
        // value_or() works out its argument even when truth.area is set, and automaticArea() reads
        // screens[0], so the empty list has to be caught here.
        const QRect area = truth.area.value_or(screens.isEmpty() ? QRect() : automaticArea(screens, k, cameraCount));
        const auto params = resolveTruth(truth, area);
        if (!params)
            return failWith(QStringLiteral("camera %1: the view corners or homography give no mapping").arg(k));
        bridge.camera.groundTruth = *params;
        // Done after the ground truth is settled, because the stored setup is computed from it.
        if (calibratedBefore[b]) {
            const std::optional<QByteArray> setup = automaticSetupArea(GroundTruth(*params));
            if (!setup)
                return failWith(
                    QStringLiteral("camera %1: storedSetup: a calibration target lies outside the picture").arg(k));
            if (setup->size() > bridge.userArea.size())
                return failWith(QStringLiteral("camera %1: storedSetup: userAreaSize below 100").arg(k));
            // Written last, so it takes the place of bytes given by the userArea key at the start
            // of the area; what lies behind it stays.
            bridge.userArea.replace(0, setup->size(), *setup);
        }
        // cover starts as a null rectangle, and uniting with one gives the other rectangle
        // unchanged. Two areas of 1920 x 1080 side by side give 3840 x 1080.
        cover = cover.united(area);
        // Counts cameras only, so a bridge without one does not shift the areas of those after it.
        ++k;
    }
    // Without a camera there is no area to cover, but contacts in area units still need one to be
    // scaled by.
    if (cover.isEmpty())
        cover = QRect(0, 0, 1920, 1080);

    settings.beginGroup(QStringLiteral("contacts"));
    const ContactScript contacts = reader.readContacts(cover);
    TargetTapConfig taps;
    reader.readTargetTaps(taps);
    settings.endGroup();
    // The last check before the bus is made: from here on the load does not return null.
    if (reader.failed())
        return failWith(reader.error());

    auto bus = std::make_unique<SimBus>(stateFile);
    for (const auto& entry : bridges)
        bus->addBridge(entry.first);
    if (!contacts.empty())
        bus->setContacts(contacts);
    bus->targetTapper().setConfig(taps);
    reader.warnUnusedKeys();
    qCInfo(lcCamsim).noquote() << "scene" << path << "with" << position << "bridges, state file"
                               << (stateFile.isEmpty() ? QStringLiteral("none") : stateFile);
    return bus;
}

std::unique_ptr<ftdi::Bus> busFromEnvironment(QString* error) {
    const QString path = qEnvironmentVariable(kSceneVariable);
    // No scene asked for is not an error: null comes back with error left untouched, whereas a
    // scene that does not load also sets the text.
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
