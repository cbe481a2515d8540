// The collector's Home Assistant messages as Home Assistant reads them: every payload valid JSON
// with the keys and unit/class pairs it checks, and the broker's URL read or refused.
#include "collector/home_assistant.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collector/mqtt_link.h"
#include "runtime/version.h"

namespace {

// Just enough of a strict JSON reader to check what Home Assistant will parse: strings (with
// their escapes, no raw control characters), numbers, true, false, null, arrays and objects.
struct Json {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool truth = false;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
    const Json* at(const std::string& key) const {
        const auto found = fields.find(key);
        return found == fields.end() ? nullptr : &found->second;
    }
    std::string text_at(const std::string& key) const {
        const Json* value = at(key);
        return value != nullptr && value->kind == string ? value->text : "(none)";
    }
};

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}
    std::optional<Json> read() {
        Json value;
        if (!value_into(value)) return std::nullopt;
        blanks();
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;

    void blanks() {
        while (at_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool string_into(std::string& out) {
        if (!take("\"")) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            if (e == 'u') {
                if (at_ + 4 > text_.size()) return false;
                for (int i = 0; i < 4; ++i) {
                    if (!std::isxdigit(
                            static_cast<unsigned char>(text_[at_ + static_cast<std::size_t>(i)])))
                        return false;
                }
                out += "\\u" + std::string(text_.substr(at_, 4));  // kept escaped
                at_ += 4;
            } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            } else {
                return false;
            }
        }
        return false;
    }
    bool value_into(Json& value) {
        blanks();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            value.kind = Json::string;
            return string_into(value.text);
        }
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            value.kind = object ? Json::object : Json::array;
            ++at_;
            blanks();
            if (take(object ? "}" : "]")) return true;
            do {
                Json item;
                if (object) {
                    blanks();
                    std::string key;
                    if (!string_into(key) || value.fields.count(key) != 0) return false;
                    blanks();
                    if (!take(":") || !value_into(item)) return false;
                    value.fields[key] = std::move(item);
                } else {
                    if (!value_into(item)) return false;
                    value.items.push_back(std::move(item));
                }
                blanks();
            } while (take(","));
            return take(object ? "}" : "]");
        }
        if (take("true") || take("false")) {
            value.kind = Json::boolean;
            value.truth = text_[at_ - 2] == 'u';  // "true", not "false"
            return true;
        }
        if (take("null")) return true;
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() &&
               std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
            ++at_;
        value.kind = Json::number;
        value.text = std::string(text_.substr(start, at_ - start));
        char* end = nullptr;
        std::strtod(value.text.c_str(), &end);
        return !value.text.empty() && end == value.text.c_str() + value.text.size() &&
               std::isdigit(static_cast<unsigned char>(value.text.back()));
    }
};

Json parsed(const std::string& text) {
    std::optional<Json> value = JsonReader(text).read();
    EXPECT_TRUE(value.has_value()) << "not valid JSON: " << text;
    return value.value_or(Json{});
}

const MqttTopics topics{"192_168_1_1", "homeassistant"};

LineSnapshot broadcom_snapshot() {
    LineSnapshot snapshot;
    snapshot.family = "broadcom";
    snapshot.address = "192.168.1.1";
    snapshot.collected = true;
    snapshot.last_collection_unix = 1796846640;
    snapshot.state = "Showtime";
    snapshot.rate_kbits = {16384.0, 1023.0};
    snapshot.snr_margin_db = {6.1, 8.4};
    snapshot.crc = {3, 0};
    snapshot.total_bits = 4242;
    return snapshot;
}

LineSnapshot classic_snapshot() {
    LineSnapshot snapshot;
    snapshot.family = "classic";
    snapshot.address = "192.168.1.1";
    snapshot.classic_changes = std::array<std::int64_t, 5>{12, 3, 0, 0, 1};
    snapshot.status_values = {{7, "Downstream rate", "kbps", 16384},
                              {11, "SNR margin down", "dB", 6.1},
                              {21, "Delay down", "ms", 8},
                              {30, "SNR margin down", "dB", 6.3},
                              {31, "Near End FEC error", "", 812}};
    return snapshot;
}

// The units Home Assistant takes for each device class this program uses.
const std::map<std::string, std::set<std::string>> class_units = {
    {"data_rate", {"bit/s", "kbit/s", "Mbit/s"}},
    {"signal_strength", {"dB", "dBm"}},
    {"duration", {"d", "h", "min", "s", "ms"}},
    {"timestamp", {""}},
};

// Checks each message as Home Assistant would and returns the sensors by key.
std::map<std::string, Json> checked_sensors(const std::vector<MqttMessage>& messages,
                                            const std::string& model) {
    std::map<std::string, Json> sensors;
    std::set<std::string> unique_ids;
    for (const MqttMessage& message : messages) {
        const Json config = parsed(message.payload);
        const std::string unique_id = config.text_at("unique_id");
        const std::string key = unique_id.substr(std::string("kelvastats_192_168_1_1_").size());
        EXPECT_EQ(unique_id, "kelvastats_192_168_1_1_" + key);
        EXPECT_TRUE(unique_ids.insert(unique_id).second) << unique_id << " twice";
        EXPECT_EQ(message.topic, "homeassistant/sensor/192_168_1_1/" + key + "/config");
        EXPECT_EQ(config.text_at("object_id"), unique_id);
        EXPECT_NE(config.text_at("name"), "(none)");
        EXPECT_EQ(config.text_at("state_topic"), "kelvastats/192_168_1_1/state");
        EXPECT_EQ(config.text_at("value_template"), "{{ value_json." + key + " }}");
        EXPECT_EQ(config.text_at("availability_topic"), "kelvastats/192_168_1_1/availability");
        EXPECT_EQ(config.text_at("payload_available"), "online");
        EXPECT_EQ(config.text_at("payload_not_available"), "offline");
        const Json* device = config.at("device");
        EXPECT_TRUE(device != nullptr && device->kind == Json::object) << message.payload;
        if (device != nullptr) {
            const Json* identifiers = device->at("identifiers");
            EXPECT_TRUE(identifiers != nullptr && identifiers->items.size() == 1 &&
                        identifiers->items[0].text == "kelvastats_192_168_1_1");
            EXPECT_EQ(device->text_at("name"), "KelvaStats 192.168.1.1");
            EXPECT_EQ(device->text_at("manufacturer"), "KelvaStats");
            EXPECT_EQ(device->text_at("model"), model);
            EXPECT_EQ(device->text_at("sw_version"), std::string(program_version()));
        }
        if (const Json* device_class = config.at("device_class")) {
            const std::string unit = config.at("unit_of_measurement") != nullptr
                                         ? config.text_at("unit_of_measurement")
                                         : "";
            if (class_units.count(device_class->text) == 0) {
                ADD_FAILURE() << key << ": unexpected class " << device_class->text;
                continue;
            }
            EXPECT_EQ(class_units.at(device_class->text).count(unit), 1U)
                << key << ": " << unit << " is no unit of " << device_class->text;
        }
        if (const Json* state_class = config.at("state_class")) {
            EXPECT_EQ(state_class->text, "measurement") << key;
        }
        sensors[key] = config;
    }
    return sensors;
}

std::set<std::string> keys_of(const std::map<std::string, Json>& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map) keys.insert(key);
    return keys;
}

}  // namespace

TEST(HomeAssistant, BroadcomSensorsCarryTheirUnitsAndClasses) {
    const LineSnapshot snapshot = broadcom_snapshot();
    const std::vector<MqttMessage> messages = discovery_messages(topics, snapshot);
    const std::map<std::string, Json> sensors = checked_sensors(messages, "broadcom");
    const std::set<std::string> expected = {
        "state",           "rate_down",     "rate_up",          "attainable_down", "attainable_up",
        "snr_margin_down", "snr_margin_up", "attenuation_down", "attenuation_up",  "crc_down",
        "crc_up",          "fec_down",      "fec_up",           "es_down",         "es_up",
        "ses_down",        "ses_up",        "total_bits",       "last_collection"};
    EXPECT_EQ(keys_of(sensors), expected);

    EXPECT_EQ(sensors.at("rate_down").text_at("unit_of_measurement"), "kbit/s");
    EXPECT_EQ(sensors.at("rate_down").text_at("device_class"), "data_rate");
    EXPECT_EQ(sensors.at("snr_margin_up").text_at("device_class"), "signal_strength");
    EXPECT_EQ(sensors.at("ses_down").text_at("device_class"), "duration");
    EXPECT_EQ(sensors.at("crc_down").at("device_class"), nullptr);
    EXPECT_EQ(sensors.at("crc_down").text_at("state_class"), "measurement");
    EXPECT_EQ(sensors.at("state").at("state_class"), nullptr);
    EXPECT_EQ(sensors.at("last_collection").text_at("device_class"), "timestamp");
    EXPECT_EQ(sensors.at("last_collection").at("state_class"), nullptr);

    // The same from run to run (Home Assistant keys its entities by unique_id).
    const std::vector<MqttMessage> again = discovery_messages(topics, broadcom_snapshot());
    ASSERT_EQ(again.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(again[i].payload, messages[i].payload);

    // Each template reads a key of the state message.
    const Json state = parsed(state_json(snapshot));
    for (const std::string& key : expected) EXPECT_NE(state.at(key), nullptr) << key;
    EXPECT_EQ(state.text_at("last_collection"), "2026-12-09T20:04:00+00:00");
    EXPECT_EQ(state.at("rate_down")->text, "16384");
    EXPECT_EQ(state.at("attainable_down")->kind, Json::null);

    LineSnapshot draytek = snapshot;
    draytek.family = "draytek";
    const std::set<std::string> draytek_keys =
        keys_of(checked_sensors(discovery_messages(topics, draytek), "draytek"));
    EXPECT_EQ(draytek_keys.count("fec_down") + draytek_keys.count("ses_up"), 0U);
    EXPECT_EQ(draytek_keys.count("es_up"), 1U);
}

TEST(HomeAssistant, ClassicSensorsAreItsCountersAndEachStatusValue) {
    const LineSnapshot snapshot = classic_snapshot();
    const std::map<std::string, Json> sensors =
        checked_sensors(discovery_messages(topics, snapshot), "classic");
    const std::set<std::string> expected = {"fec_down",
                                            "crc_down",
                                            "hec_down",
                                            "ncd_down",
                                            "ocd_down",
                                            "total_bits",
                                            "last_collection",
                                            "status_downstream_rate",
                                            "status_snr_margin_down",
                                            "status_delay_down",
                                            "status_snr_margin_down_2",
                                            "status_near_end_fec_error"};
    EXPECT_EQ(keys_of(sensors), expected);
    EXPECT_EQ(sensors.at("status_downstream_rate").text_at("unit_of_measurement"), "kbps");
    EXPECT_EQ(sensors.at("status_downstream_rate").at("device_class"), nullptr);
    EXPECT_EQ(sensors.at("status_delay_down").text_at("device_class"), "duration");
    EXPECT_EQ(sensors.at("status_snr_margin_down_2").text_at("name"), "SNR margin down");

    const Json state = parsed(state_json(snapshot));
    for (const std::string& key : expected) EXPECT_NE(state.at(key), nullptr) << key;
    EXPECT_EQ(state.at("fec_down")->text, "12");
    EXPECT_EQ(state.at("ocd_down")->text, "1");
    EXPECT_EQ(state.at("status_snr_margin_down_2")->text, "6.3");
    EXPECT_EQ(state.at("last_collection")->kind, Json::null);
}

TEST(HomeAssistant, StateJsonEscapesARoutersTextAndHasNoNonNumbers) {
    LineSnapshot snapshot = broadcom_snapshot();
    snapshot.state = "Show\"ti\\me\r\n\x01\x7f caf\xC3\xA9 \xFF\xC3 \xED\xA0\x80";
    snapshot.collected = false;
    snapshot.reason = "silent";
    snapshot.snr_margin_db.down = std::numeric_limits<double>::quiet_NaN();
    snapshot.attenuation_db.up = std::numeric_limits<double>::infinity();
    const std::string text = state_json(snapshot);
    const Json state = parsed(text);
    EXPECT_EQ(state.text_at("state"),
              "Show\"ti\\me\r\n\\u0001\\u007f caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD "
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(state.at("snr_margin_down")->kind, Json::null);
    EXPECT_EQ(state.at("attenuation_up")->kind, Json::null);
    EXPECT_EQ(state.at("snr_margin_up")->text, "8.4");
    EXPECT_EQ(state.at("collected")->kind, Json::boolean);
    EXPECT_FALSE(state.at("collected")->truth);
    EXPECT_EQ(state.text_at("reason"), "silent");

    snapshot.state.clear();
    snapshot.reason.clear();
    const Json plain = parsed(state_json(snapshot));
    EXPECT_EQ(plain.at("state")->kind, Json::null);
    EXPECT_EQ(plain.at("reason")->kind, Json::null);

    LineSnapshot hostile = broadcom_snapshot();
    hostile.address = "a\"b\n";
    for (const MqttMessage& message : discovery_messages(topics, hostile)) parsed(message.payload);
}

TEST(HomeAssistant, DefaultIdKeepsOnlyTopicSafeCharacters) {
    EXPECT_EQ(default_mqtt_id("192.168.1.1"), "192_168_1_1");
    EXPECT_EQ(default_mqtt_id("fritz.box-2"), "fritz_box-2");
    EXPECT_EQ(default_mqtt_id("fe80::1/#+"), "fe80__1___");
}

TEST(MqttLinkUrl, ReadsHostPortAndTls) {
    MqttAddress address;
    EXPECT_EQ(read_mqtt_url("mqtt://broker.lan", address), "");
    EXPECT_EQ(address.host, "broker.lan");
    EXPECT_EQ(address.port, 1883);
    EXPECT_FALSE(address.tls);
    EXPECT_EQ(read_mqtt_url("MQTTS://10.0.0.2:8884/", address), "");
    EXPECT_EQ(address.host, "10.0.0.2");
    EXPECT_EQ(address.port, 8884);
    EXPECT_TRUE(address.tls);
    EXPECT_EQ(read_mqtt_url("mqtts://[::1]", address), "");
    EXPECT_EQ(address.host, "::1");
    EXPECT_EQ(address.port, 8883);
}

TEST(MqttLinkUrl, RefusesWhatIsNoBrokerAddress) {
    for (const char* url :
         {"http://broker", "mqtt:/broker", "mqtt://", "mqtt://:1883",
          "mqtt://broker:", "mqtt://broker:0", "mqtt://broker:65536", "mqtt://broker:12a",
          "mqtt://broker:-1", "mqtt://broker/topic", "mqtt://user:secret@broker", "mqtt://bro ker",
          "mqtt://::1", "mqtt://[::1"}) {
        MqttAddress address;
        address.host = "kept";
        const std::string why = read_mqtt_url(url, address);
        EXPECT_NE(why, "") << url;
        EXPECT_EQ(why.find('\n'), std::string::npos) << url;
        EXPECT_EQ(address.host, "kept") << url;
        EXPECT_EQ(why.find("secret"), std::string::npos) << why;
    }
}
