/*
 * Turns a udev property map into an optional BridgeChange. translateUdevEvent() tests the action,
 * subsystem and device type first, then reads the ids and compares them with the bridge's; only an
 * event that passes them all gets its descriptive fields filled in. A missing descriptive property
 * leaves an empty string or a zero location and does not reject the event. The number parsers
 * accept a whole string or nothing.
 */
#include "platform/usbwatch/udevevent.h"

#include <charconv>
#include <vector>

namespace usbwatch {

namespace {

// The result points into the caller's map, so it must not outlive the entry. Null tells an absent
// key from an empty value.
const std::string* find(const UdevProperties& properties, const char* key) {
    const auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

// A whole hex number of at most four digits, as udev and the kernel write the ids.
std::optional<std::uint16_t> parseHex16(std::string_view text) {
    // Four digits at most keep the value within 0xFFFF, so the narrowing cast below loses nothing.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is not a digit: "60g4" would pass as 0x60
    // without the check on end.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<unsigned> parseDecimal(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool idsFromUdev(const UdevProperties& properties, std::uint16_t& vendor, std::uint16_t& product) {
    const std::string* v = find(properties, "ID_VENDOR_ID");
    const std::string* p = find(properties, "ID_MODEL_ID");
    if (v == nullptr || p == nullptr)
        return false;
    const auto vendorId = parseHex16(*v);
    const auto productId = parseHex16(*p);
    if (!vendorId || !productId)
        return false;
    // Written only once both ids have parsed, so a failed attempt leaves the outputs untouched.
    vendor = *vendorId;
    product = *productId;
    return true;
}

bool idsFromKernel(const UdevProperties& properties, std::uint16_t& vendor, std::uint16_t& product) {
    const std::string* text = find(properties, "PRODUCT");
    if (text == nullptr)
        return false;
    const std::string_view all(*text);
    const auto first = all.find('/');
    if (first == std::string_view::npos)
        return false;
    // In "403/6014/900" first is 3 and second is 8, so the product is the 4 characters from index
    // 4. Without a second slash it runs to the end of the text.
    const auto second = all.find('/', first + 1);
    const auto vendorId = parseHex16(all.substr(0, first));
    const auto productId = parseHex16(
        all.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    if (!vendorId || !productId)
        return false;
    vendor = *vendorId;
    product = *productId;
    return true;
}

QString text(const UdevProperties& properties, const char* key) {
    const std::string* value = find(properties, key);
    return value == nullptr ? QString() : QString::fromStdString(*value);
}

}  // namespace

std::uint32_t locationFromDevpath(const std::string& devpath) {
    const auto slash = devpath.rfind('/');
    const std::string_view name = std::string_view(devpath).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dash = name.find('-');
    // A root hub's name, such as "usb1", has no dash and so gives 0.
    if (dash == std::string_view::npos)
        return 0;
    const auto bus = parseDecimal(name.substr(0, dash));
    // The bus number has to fit the top byte of the location.
    if (!bus || *bus == 0 || *bus > 0xFF)
        return 0;
    std::vector<unsigned> ports;
    std::string_view rest = name.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        // With no dot left, substr(0, npos) takes all that remains, the last port. An empty part,
        // as in "1-3..2", does not parse and gives 0.
        const auto port = parseDecimal(rest.substr(0, dot));
        if (!port || *port == 0 || *port > 0xF)
            return 0;
        ports.push_back(*port);
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    // Six nibbles fill the 24 bits below the bus; a seventh port would make the shift negative.
    if (ports.size() > 6)
        return 0;
    // For "1-3.2": 1 << 24 is 0x01000000, 3 << 20 adds 0x00300000 and 2 << 16 adds 0x00020000,
    // which makes 0x01320000.
    std::uint32_t location = *bus << 24;
    int shift = 20;
    for (unsigned port : ports) {
        location |= port << shift;
        shift -= 4;
    }
    return location;
}

QString decodeUdevString(const std::string& encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // The bound on i + 3 ensures both digits exist. A cut-off or malformed escape falls
        // through and is copied as it stands.
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            unsigned value = 0;
            const char* begin = encoded.data() + i + 2;
            const auto [end, error] = std::from_chars(begin, begin + 2, value, 16);
            if (error == std::errc() && end == begin + 2) {
                out.push_back(static_cast<char>(value));
                // Together with the loop's own step this passes the four characters of the escape.
                i += 3;
                continue;
            }
        }
        out.push_back(encoded[i]);
    }
    // Decoded only after all bytes are joined, since one character can span several escapes:
    // "\xc3\xa9" is a single é.
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<BridgeChange> translateUdevEvent(const UdevProperties& properties) {
    const std::string* action = find(properties, "ACTION");
    if (action == nullptr)
        return std::nullopt;
    BridgeChange result;
    if (*action == "add")
        result.change = Change::Arrival;
    else if (*action == "remove")
        result.change = Change::Removal;
    else
        return std::nullopt;

    const std::string* subsystem = find(properties, "SUBSYSTEM");
    if (subsystem != nullptr && *subsystem != "usb")
        return std::nullopt;
    const std::string* devtype = find(properties, "DEVTYPE");
    if (devtype == nullptr || *devtype != "usb_device")
        return std::nullopt;

    Device& device = result.device;
    // Malformed udev ids fall back to PRODUCT just as missing ones do.
    if (!idsFromUdev(properties, device.vendorId, device.productId) &&
        !idsFromKernel(properties, device.vendorId, device.productId))
        return std::nullopt;
    if (device.vendorId != kBridgeVendorId || device.productId != kBridgeProductId)
        return std::nullopt;

    // ID_MODEL serves only when the encoded key is absent; an encoded name that is present but
    // empty stays empty.
    if (const std::string* encoded = find(properties, "ID_MODEL_ENC"))
        device.name = decodeUdevString(*encoded);
    else
        device.name = text(properties, "ID_MODEL");
    device.path = text(properties, "DEVPATH");
    device.node = text(properties, "DEVNAME");
    device.serialNumber = text(properties, "ID_SERIAL_SHORT");
    if (const std::string* devpath = find(properties, "DEVPATH"))
        device.locationId = locationFromDevpath(*devpath);
    return result;
}

}  // namespace usbwatch
