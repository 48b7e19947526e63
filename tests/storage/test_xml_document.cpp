// Tests of the XML document: element paths, numbers as text, loading, saving and refused external content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/xml_document.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(document_.Create(3), 1); }

  int Load(const std::string& text) {
    const auto file = folder_.WriteFile("doc.xml", text);
    return document_.LoadFile(Wide(file));
  }
  std::string Value(const std::string& path, XmlDocument::Node start = nullptr) {
    WideString text;
    if (!document_.ReadValue(Wide(path), text, start)) return "<missing>";
    return text.ToUtf8Bytes();
  }
  std::string Saved() {
    const auto file = folder_ / "saved.xml";
    EXPECT_EQ(document_.SaveFile(Wide(file)), 1);
    return testing::TempFolder::ReadFile(file);
  }

  testing::TempFolder folder_;
  XmlDocument document_;
};

TEST_F(XmlDocumentTest, ElementPaths) {
  ASSERT_EQ(Load("<quillmar Version=\"2\">\n  <Version>3</Version>\n  <AddressAlias><Alias Class=\"1\">Pump</Alias>"
                 "</AddressAlias>\n  <AutoSaved>1</AutoSaved>tail<X>b</X></quillmar>"),
            1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Quillmar\\AutoSaved", "1"},
      {"\\Quillmar\\\\AutoSaved\\", "1"},
      {"Quillmar\\Version", "2"},  // the attribute comes before the child
      {"QUILLMAR\\addressalias\\alias", "Pump"},
      {"Quillmar\\AddressAlias\\Alias\\Class", "1"},
      {"Quillmar\\AddressAlias\\Alias\\#text", "Pump"},
      {"Quillmar\\#text", "3Pump1tailb"},  // all text beneath; blanks between elements are dropped
      {"Quillmar\\#TEXT", "tail"},  // not the special name: the first text child
      {"Quillmar\\Missing", "<missing>"},
      {"Other", "<missing>"},
      {"", "<missing>"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(Value(path), expected) << path;
}

TEST_F(XmlDocumentTest, NumbersAsText) {
  ASSERT_EQ(Load("<Quillmar A=\"-5\" B=\"abc\" C=\"99999999999999999999999\" D=\" 12x\"/>"), 1);
  EXPECT_EQ(document_.ReadNumber(u"Quillmar\\A", 7), 18446744073709551611ull);
  EXPECT_EQ(static_cast<std::int32_t>(document_.ReadNumber(u"Quillmar\\A", 7)), -5);
  EXPECT_EQ(document_.ReadNumber(u"Quillmar\\B", 7), 7u);
  EXPECT_EQ(document_.ReadNumber(u"Quillmar\\C", 7), UINT64_MAX);
  EXPECT_EQ(document_.ReadNumber(u"Quillmar\\D", 7), 12u);
  EXPECT_EQ(document_.ReadNumber(u"Quillmar\\E", 7), 7u);
}

TEST_F(XmlDocumentTest, WriteNumberCreatesTheMissingElements) {
  EXPECT_EQ(document_.WriteNumber(u"Quillmar\\AutoSaved", 1), 1);
  EXPECT_EQ(document_.WriteNumber(u"quillmar\\AutoSaved", 18446744073709551615ull), 1);
  EXPECT_EQ(document_.WriteNumber(u"Other\\AutoSaved", 1), 0);  // one root only
  const std::string saved = Saved();
  EXPECT_NE(saved.find("<Quillmar><AutoSaved>18446744073709551615</AutoSaved></Quillmar>"), std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("Other"), std::string::npos);
}

TEST_F(XmlDocumentTest, BuildingSavingAndLoadingAgain) {
  XmlDocument::Node root = nullptr, list = nullptr, alias = nullptr;
  ASSERT_EQ(document_.AddElement(nullptr, u"Quillmar", std::nullopt, &root), 1);
  EXPECT_EQ(document_.AddElement(nullptr, u"Second", std::nullopt), 0);
  EXPECT_EQ(document_.AddElement(root, u"bad name", std::nullopt), 0);
  ASSERT_EQ(document_.AddElement(root, u"AddressAlias", std::nullopt, &list), 1);
  ASSERT_EQ(document_.AddElement(list, u"Alias", std::u16string_view(u"<b>&amp; \u00e4\u20ac"), &alias), 1);
  EXPECT_EQ(document_.SetAttribute(alias, u"Class", u"1"), 1);
  EXPECT_EQ(document_.SetAttribute(alias, u"Class", u"4"), 1);  // replaces
  EXPECT_EQ(document_.SetAttribute(alias, u"Min", u"\"quoted\""), 1);
  EXPECT_EQ(document_.SetAttribute(alias, u"1x", u"v"), 0);
  Saved();

  XmlDocument loaded;
  ASSERT_EQ(loaded.Create(3), 1);
  ASSERT_EQ(loaded.LoadFile(Wide(folder_ / "saved.xml")), 1);
  WideString text;
  ASSERT_EQ(loaded.ReadValue(u"Quillmar\\AddressAlias\\Alias", text), 1);
  EXPECT_EQ(text, u"<b>&amp; \u00e4\u20ac");
  EXPECT_EQ(loaded.ReadNumber(u"Quillmar\\AddressAlias\\Alias\\Class", 0), 4u);
  ASSERT_EQ(loaded.ReadValue(u"Quillmar\\AddressAlias\\Alias\\Min", text), 1);
  EXPECT_EQ(text, u"\"quoted\"");

  XmlDocument::Node node = loaded.NodeAt(u"Quillmar\\AddressAlias\\Alias");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(loaded.SetText(node, u"new"), 1);
  XmlDocument::Node attribute = loaded.NodeAt(u"Quillmar\\AddressAlias\\Alias\\Class");
  EXPECT_EQ(loaded.SetText(attribute, u"9"), 1);
  EXPECT_EQ(loaded.ReadNumber(u"Quillmar\\AddressAlias\\Alias\\Class", 0), 9u);
  ASSERT_EQ(loaded.ReadValue(u"Quillmar\\AddressAlias\\Alias", text), 1);
  EXPECT_EQ(text, u"new");
}

// Characters XML 1.0 cannot carry (control characters typed or pasted into an alias, a
// tag name from a device) must never make the saved file unreadable.
TEST_F(XmlDocumentTest, TextThatXmlCannotCarryStillReadsBack) {
  struct Case {
    std::u16string written;
    std::u16string read_back;
  };
  const Case cases[] = {
      {u"A\u0001B", u"A\uFFFDB"},
      {std::u16string(u"nul\0end", 7), u"nul\uFFFDend"},
      {u"tab\tline\nreturn\r", u"tab\tline\nreturn\r"},
      {u"\uFFFE\uFFFF", u"\uFFFD\uFFFD"},
      {u"lone \xD800 high", u"lone \uFFFD high"},
      {u"pair \U0001F600", u"pair \U0001F600"},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    ASSERT_EQ(document.Create(3), 1);
    XmlDocument::Node root = nullptr, alias = nullptr, name = nullptr;
    ASSERT_EQ(document.AddElement(nullptr, u"Quillmar", std::nullopt, &root), 1);
    ASSERT_EQ(document.AddElement(root, u"Alias", c.written, &alias), 1);
    ASSERT_EQ(document.SetAttribute(alias, u"Hex", c.written), 1);
    ASSERT_EQ(document.AddElement(root, u"Name", std::nullopt, &name), 1);
    ASSERT_EQ(document.SetText(name, c.written), 1);
    const auto file = folder_ / "controls.xml";
    ASSERT_EQ(document.SaveFile(Wide(file)), 1);

    XmlDocument loaded;
    ASSERT_EQ(loaded.Create(3), 1);
    ASSERT_EQ(loaded.LoadFile(Wide(file)), 1) << testing::TempFolder::ReadFile(file);
    for (const char16_t* path : {u"Quillmar\\Alias", u"Quillmar\\Alias\\Hex", u"Quillmar\\Name"}) {
      WideString text;
      ASSERT_EQ(loaded.ReadValue(path, text), 1);
      EXPECT_EQ(std::u16string(text.view()), c.read_back) << WideString(path).ToUtf8Bytes();
    }
  }
}

TEST_F(XmlDocumentTest, EnumerateOffersAttributesThenChildren) {
  ASSERT_EQ(Load("<Root><List a=\"1\" b=\"2\">\n  <One>x</One>\n  <!--note-->\n  <Two/>\n</List></Root>"), 1);
  std::vector<std::string> seen;
  const XmlDocument::Callback record = [&](int kind, XmlDocument::Node, std::u16string_view name,
                                           std::u16string_view text) {
    seen.push_back(std::to_string(kind) + WideString(name).ToUtf8Bytes() + "=" + WideString(text).ToUtf8Bytes());
    return 0;
  };
  EXPECT_EQ(document_.Enumerate(u"Root\\List", record), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1a=1", "1b=2", "0One=x", "0#comment=note", "0Two="}));

  seen.clear();
  const XmlDocument::Callback stop_at_b = [&](int kind, XmlDocument::Node node, std::u16string_view name,
                                              std::u16string_view text) {
    record(kind, node, name, text);
    return name == u"b" ? 1 : 2;
  };
  EXPECT_EQ(document_.Enumerate(u"Root\\List", stop_at_b), 1);
  EXPECT_EQ(seen.size(), 2u);

  seen.clear();
  EXPECT_EQ(document_.Enumerate(u"", record), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"0Root=x"}));
  EXPECT_EQ(document_.Enumerate(u"Root\\Missing", stop_at_b), 0);
}

TEST_F(XmlDocumentTest, LoadTextAttempts) {
  // UTF-16 text without a declaration.
  ASSERT_EQ(document_.LoadText(u"<a>Gr\u00f6\u00dfe</a>"), 1);
  EXPECT_EQ(Value("a"), "Gr\u00f6\u00dfe");
  // Bytes of a UTF-8 body, one per character, under a UTF-8 declaration.
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Gr\u00f6\u00dfe \u20ac</a>";
  std::u16string bytes_as_characters;
  for (unsigned char byte : utf8) bytes_as_characters.push_back(byte);
  ASSERT_EQ(document_.LoadText(bytes_as_characters), 1);
  EXPECT_EQ(Value("a"), "Gr\u00f6\u00dfe \u20ac");
  // An encoding the engine does not know: the third attempt drops it.
  ASSERT_EQ(document_.LoadText(u"<?xml version=\"1.0\" ENCODING='x-no-such-code'?><b>plain</b>"), 1);
  EXPECT_EQ(Value("b"), "plain");
  ASSERT_EQ(document_.LoadText(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><c>1</c>"), 1);
  EXPECT_EQ(Value("c"), "1");
  // Failures leave the loaded document as it was.
  EXPECT_EQ(document_.LoadText(u"<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><b>plain"), 0);
  EXPECT_EQ(document_.LoadText(u"<?xml version=\"1.0\" encoding=\"x-unclosed?><b/>"), 0);
  EXPECT_EQ(document_.LoadText(u""), 0);
  EXPECT_EQ(document_.LoadText(u"not xml"), 0);
  EXPECT_EQ(Value("c"), "1");
}

TEST_F(XmlDocumentTest, MalformedFilesDoNotLoad) {
  ASSERT_EQ(Load("<ok>1</ok>"), 1);
  for (const std::string bad : {"<a><b></a>", "", "<a>1</a><b/>", "<a x=1/>", "text", "<a>&undefined;</a>"}) {
    EXPECT_EQ(Load(bad), 0) << bad;
  }
  EXPECT_EQ(document_.LoadFile(Wide(folder_ / "missing.xml")), 0);
  EXPECT_EQ(Value("ok"), "1");
  EXPECT_EQ(document_.SaveFile(Wide(folder_ / "no-such-folder" / "x.xml")), 0);
}

// Elements with more attributes than any format here needs are refused before parsing, in
// every form a text arrives in; quoted '=', comments and CDATA are no attributes.
TEST_F(XmlDocumentTest, ElementsWithTooManyAttributesAreRefused) {
  const auto attributes = [](std::size_t count, const std::string& value = "x") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"" + value + "\"";
    return text;
  };
  constexpr std::size_t kLimit = XmlDocument::kMaxAttributesPerElement;
  const struct {
    const char* what;
    std::string text;
    bool loads;
  } cases[] = {
      {"at the limit", "<r><e" + attributes(kLimit) + "/></r>", true},
      {"one more", "<r><e" + attributes(kLimit + 1) + "/></r>", false},
      {"one more on the root", "<r" + attributes(kLimit + 1) + "/>", false},
      {"many over many elements", "<r><e" + attributes(kLimit) + "/><e" + attributes(kLimit) + "/></r>",
       true},
      {"'=' inside values", "<r><e" + attributes(kLimit, "a=b='c'") + "/></r>", true},
      {"single quotes", "<r><e a='=\"=' b='x'/></r>", true},
      {"'=' in text, comments and CDATA",
       "<r>" + std::string(200, '=') + "<!--" + attributes(200) + "--><![CDATA[<e" + attributes(200) +
           ">]]></r>",
       true},
      {"200 000 on one element", "<update><url" + attributes(200000) + ">https://h/f</url></update>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.text), c.loads ? 1 : 0) << c.what;
    const std::u16string wide(c.text.begin(), c.text.end());
    XmlDocument answer;
    ASSERT_EQ(answer.Create(3), 1);
    EXPECT_EQ(answer.LoadText(wide), c.loads ? 1 : 0) << c.what << " (as text)";
    // A file in UTF-16 with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    for (const char ch : c.text) utf16 += {ch, '\0'};
    EXPECT_EQ(Load(utf16), c.loads ? 1 : 0) << c.what << " (UTF-16 file)";
  }
}

TEST_F(XmlDocumentTest, FilesAboveTheSizeLimitAreNotRead) {
  const auto file = folder_.WriteFile("doc.xml", "<r>" + std::string(1000, 'x') + "</r>");
  EXPECT_EQ(document_.LoadFile(Wide(file), 1007), 1);
  EXPECT_EQ(document_.LoadFile(Wide(file), 1006), 0);
}

TEST_F(XmlDocumentTest, ExternalContentIsNeverRead) {
  const auto secret = folder_.WriteFile("secret.txt", "TOPSECRET");
  folder_.WriteFile("outside.dtd", "<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">");
  const std::string uri = "file://" + secret.string();
  const std::vector<std::string> documents = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.string() + "\">]><r a=\"1\">&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + (folder_ / "outside.dtd").string() + "\"> %p;]><r>&leak;</r>",
      "<!DOCTYPE r SYSTEM \"" + (folder_ / "outside.dtd").string() + "\"><r>&leak;</r>",
      "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/none.dtd\"><r>x</r>",
  };
  for (const auto& text : documents) {
    // The callers' flags refuse any document type declaration.
    EXPECT_EQ(Load(text), 0) << text;
    // Even when they are allowed, nothing from outside the text gets in.
    XmlDocument permissive;
    ASSERT_EQ(permissive.Create(7), 1);
    if (permissive.LoadFile(Wide(folder_ / "doc.xml"))) {
      WideString value;
      permissive.ReadValue(u"r", value);
      EXPECT_EQ(value.ToUtf8Bytes().find("TOPSECRET"), std::string::npos) << text;
      const auto saved = folder_ / "permissive.xml";
      permissive.SaveFile(Wide(saved));
      EXPECT_EQ(testing::TempFolder::ReadFile(saved).find("TOPSECRET"), std::string::npos) << text;
    }
    EXPECT_EQ(document_.LoadText(Wide(text)), 0) << text;
  }
}

TEST_F(XmlDocumentTest, InternalEntitiesNeedTheDocumentTypeFlag) {
  const std::string text = "<!DOCTYPE r [<!ENTITY w \"word\">]><r>a &w; b</r>";
  EXPECT_EQ(Load(text), 0);
  XmlDocument permissive;
  ASSERT_EQ(permissive.Create(7), 1);
  ASSERT_EQ(permissive.LoadFile(Wide(folder_ / "doc.xml")), 1);
  WideString value;
  ASSERT_EQ(permissive.ReadValue(u"r", value), 1);
  EXPECT_EQ(value, u"a word b");
}

}  // namespace
}  // namespace quillmar
