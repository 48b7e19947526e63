// Checking the request fields' texts the way the request reads them.
#include "core/request_field_check.h"

#include "core/request_number_list.h"
#include "resources/string_table.h"

namespace quillmar {
namespace {

// A field's text as the status line names it: its first 40 characters.
WideString Quoted(std::u16string_view text) {
  constexpr std::size_t kShownCharacters = 40;
  WideString shown(text.substr(0, kShownCharacters));
  if (text.size() > kShownCharacters) shown.Append(u"...");
  return shown;
}

struct Field {
  RequestField field;
  unsigned label;
  const WideString RequestTexts::*text;
  bool whole;   // false: only whether it gives a number at all (the service names its code first)
  bool needed;  // an empty field gives no entry
};

constexpr Field kEPathFields[] = {
    {RequestField::kService, kTextService, &RequestTexts::service, false, true},
    {RequestField::kClass, kTextClass, &RequestTexts::class_text, true, true},
    {RequestField::kInstance, kTextInstance, &RequestTexts::instance, true, true},
    {RequestField::kAttribute, kTextAttribute, &RequestTexts::attribute, true, true},
};
constexpr Field kTagFields[] = {{RequestField::kCount, kTextCount, &RequestTexts::count, true, false}};

}  // namespace

RequestFieldProblems CheckRequestFields(const RequestFields& fields, ResourceTextSource& texts) {
  RequestFieldProblems found;
  const auto note = [&found](RequestField field, WideString problem) {
    if (found.first.IsEmpty()) found.first = problem;
    found.problems[static_cast<std::size_t>(field)] = std::move(problem);
  };
  const auto check = [&](const Field& field) {
    const FieldReading reading = CheckNumberField((fields.*field.text).view());
    WideString label;
    texts.LoadResourceText(field.label, &label);
    WideString problem;
    switch (reading.kind) {
      case FieldReading::kWhole:
        break;
      case FieldReading::kEmpty:
        if (field.needed) problem = texts.FormatText(kTextFieldEmpty, label);
        break;
      case FieldReading::kNoNumber:
        // A 0 is a number, but one that ends the list here: say so rather than "not a number".
        problem = reading.stopped_at_zero
                      ? texts.FormatText(kTextFieldZeroEnds, label)
                      : texts.FormatText(kTextFieldNoNumber, label, Quoted(reading.unread));
        break;
      case FieldReading::kStopped:
        if (!field.whole) break;
        problem = texts.FormatText(reading.stopped_at_zero ? kTextFieldZeroStops : kTextFieldReadStops, label,
                                   Quoted(reading.unread));
        break;
    }
    note(field.field, std::move(problem));
  };
  if (fields.epath_form) {
    for (const Field& field : kEPathFields) check(field);
  } else {
    bool any_tag = false;
    std::u16string_view rest = fields.tag.view();
    std::u16string_view token;
    while (!any_tag && TakeFieldToken(rest, u",;", token)) any_tag = true;
    if (!any_tag) {
      WideString label;
      texts.LoadResourceText(kTextTag, &label);
      note(RequestField::kTag, WideString(texts.FormatText(kTextFieldEmpty, label)));
    }
    for (const Field& field : kTagFields) check(field);
  }
  return found;
}

}  // namespace quillmar
