#pragma once
// The fields a device record keeps across scans and restarts, each declared once: its JSON name, where it
// lives in the registry's record and in a scanned device, and what writing, a sighting, a label and the
// merge of a late-read devices.json do with it. The file, the replies, the sighting, the label and the
// merge all walk this list, so a new field is its members in device.h and one entry here.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "registry/device.h"

namespace qf {

// What a sighting does to the record's field. The device brings the fields it fills; the record's own
// fields travel back with the device, so that a scan reply shows the device's history and label.
enum class OnSighting {
  FromDevice,         // the scan's value replaces it
  FromDeviceIfEmpty,  // the scan's value fills it when it has none
  StampWhenMade,      // the sighting's time, on the record the sighting makes
  Stamp,              // the sighting's time
  Count,              // one more, wrapping at the top of the range like a hand-edited count would
  Kept,               // left as it is
};

// What setting a label does to the record's field.
enum class OnLabel {
  FromRequest,   // the request's value, normalised as applyLabel takes it
  StampIfEmpty,  // the label's time when the record has none
  Kept,
};

// How the record of a devices.json read late (the older) meets the live one of the same key.
enum class OnMerge {
  LiveIfSet,   // the live value when it has one
  OlderIfSet,  // the older value when it has one (the earliest time)
  Sum,         // both added, wrapping
  UserChoice,  // the live values of every such field when the live record has any of them: the user
               // set them since the start
};

template <class T>
struct PersistedField {
  using Type = T;
  std::string_view name;
  T PersistedDevice::*record;
  T Device::*device;
  bool writtenWhenEmpty;  // "", 0 and false are left out of the object unless this is set
  OnSighting sighting;
  OnLabel label;
  OnMerge merge;
};

// In the order devices.json and GET /api/devices write them. A scan reply writes the record's own fields
// (those the device does not bring) in this order after the device's scan fields.
inline constexpr std::tuple kPersistedFields{
    PersistedField<std::string>{"mac", &PersistedDevice::MAC, &Device::MAC, false,
                                OnSighting::FromDeviceIfEmpty, OnLabel::FromRequest, OnMerge::LiveIfSet},
    PersistedField<std::string>{"ip", &PersistedDevice::IP, &Device::IP, false, OnSighting::FromDevice,
                                OnLabel::FromRequest, OnMerge::LiveIfSet},
    PersistedField<std::string>{"userLabel", &PersistedDevice::UserLabel, &Device::UserLabel, false,
                                OnSighting::Kept, OnLabel::FromRequest, OnMerge::UserChoice},
    PersistedField<bool>{"known", &PersistedDevice::Known, &Device::Known, true, OnSighting::Kept,
                         OnLabel::FromRequest, OnMerge::UserChoice},
    PersistedField<std::string>{"firstSeen", &PersistedDevice::FirstSeen, &Device::FirstSeen, false,
                                OnSighting::StampWhenMade, OnLabel::StampIfEmpty, OnMerge::OlderIfSet},
    PersistedField<std::string>{"lastSeen", &PersistedDevice::LastSeen, &Device::LastSeen, false,
                                OnSighting::Stamp, OnLabel::Kept, OnMerge::LiveIfSet},
    PersistedField<std::int64_t>{"seenCount", &PersistedDevice::SeenCount, &Device::SeenCount, false,
                                 OnSighting::Count, OnLabel::Kept, OnMerge::Sum},
};

// "", 0 and false: what a record holds for a field it knows nothing of.
template <class T>
constexpr bool isEmptyValue(const T& v) {
  return v == T{};
}

// A hand-edited count at the top of the range wraps instead of overflowing.
constexpr std::int64_t addWrapping(std::int64_t a, std::int64_t b) {
  return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
}

// Calls `f` with each entry of kPersistedFields, in order.
template <class F>
constexpr void forEachPersistedField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, kPersistedFields);
}

// The fields the device brings to its record; the others are the record's own.
template <class T>
constexpr bool fromDevice(const PersistedField<T>& f) {
  return f.sighting == OnSighting::FromDevice || f.sighting == OnSighting::FromDeviceIfEmpty;
}

// The JSON name of the field a scanned device keeps in `member`, for the writers that place it themselves.
template <class T>
constexpr std::string_view persistedName(T Device::*member) {
  std::string_view name;
  forEachPersistedField([&](const auto& f) {
    if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(f)>::Type, T>) {
      if (f.device == member) name = f.name;
    }
  });
  return name;
}

// Times are text and counts are integers; the rules that make or add to them hold for no other type.
template <class T>
constexpr bool rulesFitType(const PersistedField<T>& f) {
  bool stamped = f.sighting == OnSighting::Stamp || f.sighting == OnSighting::StampWhenMade ||
                 f.label == OnLabel::StampIfEmpty;
  bool counted = f.sighting == OnSighting::Count || f.merge == OnMerge::Sum;
  return (!stamped || std::is_same_v<T, std::string>)&&(!counted || std::is_same_v<T, std::int64_t>);
}

static_assert(std::apply([](const auto&... f) { return (rulesFitType(f) && ...); }, kPersistedFields));

}  // namespace qf
