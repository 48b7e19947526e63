// Reading and writing the main window's settings with their defaults.
#include "core/main_settings.h"

#include "core/request_names.h"

namespace quillmar {

MainSettings::MainSettings()
    : service(ServiceName(0x0E)),
      class_text(u"0x01"),
      object(u"1"),
      attribute(u"1"),
      tag(u"EngineSpeed"),
      count(u"1"),
      broadcast_address(u"255.255.255.255") {}

void MainSettings::Load(SettingsStore& store, std::size_t data_view_size) {
  flags = static_cast<std::uint32_t>(store.ReadNumber(u"Flags", flags)) & kStoredFlagsMask;
  refresh_milliseconds = static_cast<std::uint32_t>(store.ReadNumber(u"Refresh", refresh_milliseconds));
  const auto text = [&](std::u16string_view name, WideString& value) {
    const WideString fallback = value;
    store.ReadString(name, value, fallback.view());
  };
  text(u"Service", service);
  text(u"Class", class_text);
  text(u"Object", object);
  text(u"Attribute", attribute);
  text(u"Tag", tag);
  text(u"Count", count);
  text(u"BroadcastAddress", broadcast_address);
  WideString stored_placement;
  if (store.ReadString(u"Main", stored_placement, u"")) placement = stored_placement;
  data_view.assign(data_view_size, 0);
  if (data_view_size == 0 || !store.ReadBinary(u"DataView", data_view.data(), data_view.size())) data_view.clear();
}

void MainSettings::Save(SettingsStore& store) const {
  store.WriteNumber(u"Flags", flags & kStoredFlagsMask);
  WideString cut_service(service.view().substr(0, std::min<std::size_t>(service.TextLength(), 259)));
  store.WriteString(u"Service", cut_service.view());
  store.WriteString(u"Class", class_text.view());
  store.WriteString(u"Object", object.view());
  store.WriteString(u"Attribute", attribute.view());
  store.WriteString(u"Tag", tag.view());
  store.WriteString(u"Count", count.view());
  store.WriteNumber(u"Refresh", refresh_milliseconds);
  store.WriteString(u"BroadcastAddress", broadcast_address.view());
  if (!placement.IsEmpty()) store.WriteString(u"Main", placement.view());
  if (!data_view.empty()) store.WriteBinary(u"DataView", data_view.data(), data_view.size());
}

}  // namespace quillmar
