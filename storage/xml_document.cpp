// An in-memory XML tree over libxml2, addressed by backslash-separated element paths.
#include "storage/xml_document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <limits>
#include <string>
#include <vector>

#include "text/qt_text.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

// Keeps one libxml2 document and finds, reads, creates and saves its elements and attributes by
// path. Create must come first, since loading and editing report failure without a document. Both
// loaders end in Parse, which swaps in a new tree only once that tree is accepted. Lookups split
// the path and take one StepTo per name, and NodeAt adds the elements that are missing. Node
// pointers belong to the tree and become invalid when it is released or replaced.
const xmlChar* Xml(const std::string& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }

// XML 1.0 has no way to write most control characters, not even as character references,
// and a parser refuses a file that holds one. Text a user typed or a device sent may hold
// them, so every text and attribute value goes into the tree with such characters (and
// unpaired surrogates) replaced by U+FFFD: the file then always loads again, and the
// characters lost could never have been shown anyway.
std::string XmlTextUtf8(std::u16string_view text) {
  std::u16string safe(text);
  for (std::size_t i = 0; i < safe.size(); ++i) {
    const char16_t c = safe[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    // Both halves are checked together: 0xD83D followed by 0xDE00 is kept, while 0xD83D alone
    // falls through to the test below and becomes U+FFFD.
    if (high && i + 1 < safe.size() && safe[i + 1] >= 0xDC00 && safe[i + 1] <= 0xDFFF) {
      ++i;  // a pair stands for a character beyond U+FFFF, which XML allows
      continue;
    }
    // Surrogates lie in the gap between the two upper ranges, and U+FFFE and U+FFFF lie above the
    // last one, so these are replaced as well.
    const bool allowed = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD);
    if (!allowed) safe[i] = 0xFFFD;
  }
  return EncodeUtf8(safe);
}

std::u16string FromXml(const xmlChar* text) {
  if (!text) return {};
  return DecodeUtf8(reinterpret_cast<const char*>(text));
}

// The names of a path, empty ones skipped.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  // The names are views into the caller's path, which must outlive them. The path \a\\b gives "a"
  // and "b"; the empty stretches are dropped because their end equals their start.
  std::vector<std::u16string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    // When no backslash is left, end is the path's size, so start moves one past it and the loop
    // stops.
    start = end + 1;
  }
  return names;
}

// libxml2 gives xmlAttr and xmlNode the same leading fields, up to and including ns, which is what
// lets an attribute travel as a Node. The layouts differ after that, so code must look at the type
// before it reads properties or content.
xmlAttrPtr AsAttribute(XmlDocument::Node node) {
  return node && node->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlAttrPtr>(node) : nullptr;
}

// External entities and subsets are never fetched: every request for one gets nothing.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

bool IsBlankText(const xmlChar* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

// Loading keeps no white-space-only text, so an indented file has no extra text nodes.
void DropBlankText(xmlNodePtr node) {
  for (xmlNodePtr child = node ? node->children : nullptr; child;) {
    // The sibling is fetched first because the child may be freed below.
    xmlNodePtr next = child->next;
    // CDATA sections have a node type of their own, so blank ones stay. A blank between two inline
    // elements goes too: neighbours holding "x" and "y" then read as "xy" from their parent.
    if (child->type == XML_TEXT_NODE && IsBlankText(child->content)) {
      // xmlFreeNode does not take a node out of its sibling list, so without this step the
      // neighbours would point to freed memory.
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      DropBlankText(child);
    }
    child = next;
  }
}

// The encoding named by a leading XML declaration, if any.
std::optional<std::u16string> DeclaredEncoding(std::u16string_view text) {
  // Only a declaration at the very first character counts; after a leading space or byte order
  // mark the text is taken to have none.
  if (text.substr(0, 5) != u"<?xml") return std::nullopt;
  const std::size_t end = text.find(u"?>");
  const std::u16string_view declaration = text.substr(0, end);
  const std::size_t at = declaration.find(u"encoding");
  if (at == std::u16string_view::npos) return std::nullopt;
  // Steps over the 8 letters of "encoding", then over spaces and equals signs, to the opening
  // quotation mark. The name ends at the next mark of the same kind, so encoding='UTF-8' gives
  // UTF-8.
  std::size_t i = at + 8;
  while (i < declaration.size() && (declaration[i] == u' ' || declaration[i] == u'=')) ++i;
  if (i >= declaration.size() || (declaration[i] != u'"' && declaration[i] != u'\'')) return std::nullopt;
  const std::size_t close = declaration.find(declaration[i], i + 1);
  if (close == std::u16string_view::npos) return std::nullopt;
  return std::u16string(declaration.substr(i + 1, close - i - 1));
}

// The text as code units, 8 or 16 bits wide, for the attribute scan.
class CodeUnits {
 public:
  CodeUnits(std::string_view bytes, bool utf16) : bytes_(bytes) {
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
      width_ = 2;
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
      width_ = 2;
      big_endian_ = true;
    } else if (utf16) {
      width_ = 2;
    }
  }
  std::size_t size() const { return bytes_.size() / width_; }
  char32_t operator[](std::size_t i) const {
    if (width_ == 1) return static_cast<unsigned char>(bytes_[i]);
    const auto low = static_cast<unsigned char>(bytes_[2 * i + (big_endian_ ? 1 : 0)]);
    const auto high = static_cast<unsigned char>(bytes_[2 * i + (big_endian_ ? 0 : 1)]);
    return static_cast<char32_t>(low | (high << 8));
  }
  // True when the units from `at` spell the ASCII text.
  bool StartsWith(std::size_t at, std::string_view text) const {
    if (at + text.size() > size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if ((*this)[at + k] != static_cast<unsigned char>(text[k])) return false;
    }
    return true;
  }
  // The index just past the next `text` from `at`, or the end.
  std::size_t After(std::size_t at, std::string_view text) const {
    for (; at < size(); ++at) {
      if (StartsWith(at, text)) return at + text.size();
    }
    return size();
  }

 private:
  std::string_view bytes_;
  std::size_t width_ = 1;
  bool big_endian_ = false;
};

bool IsUtf16Name(std::u16string_view name) {
  for (std::u16string_view known : {u"UTF-16", u"UTF16", u"UTF-16LE", u"UTF-16BE", u"UCS-2", u"unicode"}) {
    if (EqualsNoCase(name, known)) return true;
  }
  return false;
}
}  // namespace

XmlDocument::~XmlDocument() { Release(); }

int XmlDocument::Create(std::uint32_t flags) {
  // Frees an earlier tree, so nodes obtained from it must not be used after this call, even when
  // the new document cannot be made.
  Release();
  document_ = xmlNewDoc(BAD_CAST "1.0");
  flags_ = flags;
  return document_ ? 1 : 0;
}

void XmlDocument::Release() {
  if (document_) xmlFreeDoc(document_);
  document_ = nullptr;
}

bool XmlDocument::AttributesWithinLimit(std::string_view bytes, std::size_t limit, bool utf16) {
  const CodeUnits text(bytes, utf16);
  const std::size_t end = text.size();
  std::size_t i = 0;
  while (i < end) {
    if (text[i] != U'<') {
      ++i;
      continue;
    }
    if (text.StartsWith(i, "<!--")) {
      i = text.After(i + 4, "-->");
    } else if (text.StartsWith(i, "<![CDATA[")) {
      i = text.After(i + 9, "]]>");
    } else if (text.StartsWith(i, "<?")) {
      i = text.After(i + 2, "?>");
    } else if (text.StartsWith(i, "<!")) {
      // A document type declaration: its internal subset may hold '>' inside brackets.
      int depth = 0;
      for (++i; i < end && !(text[i] == U'>' && depth == 0); ++i) {
        if (text[i] == U'[') ++depth;
        if (text[i] == U']' && depth > 0) --depth;
      }
    } else {
      // A start or end tag: every '=' outside a quoted value starts an attribute.
      std::size_t attributes = 0;
      for (++i; i < end && text[i] != U'>'; ++i) {
        const char32_t c = text[i];
        if (c == U'"' || c == U'\'') {
          for (++i; i < end && text[i] != c; ++i) {
          }
        } else if (c == U'=' && ++attributes > limit) {
          return false;
        }
      }
    }
  }
  return true;
}

int XmlDocument::Parse(const char* bytes, std::size_t size, const char* encoding) {
  if (!document_ || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
  const bool utf16 = encoding != nullptr && std::string_view(encoding) == "UTF-16LE";
  if (!AttributesWithinLimit(std::string_view(bytes, size), kMaxAttributesPerElement, utf16)) return 0;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return 0;
  context->sax->resolveEntity = RefuseEntity;
  context->sax->externalSubset = IgnoreExternalSubset;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR, XML_PARSE_DTDVALID or
  // XML_PARSE_XINCLUDE: entities stay references and nothing outside the text is read.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr parsed = xmlCtxtReadMemory(context, bytes, static_cast<int>(size), nullptr, encoding, options);
  const bool well_formed = context->wellFormed != 0;
  xmlFreeParserCtxt(context);
  if (!parsed) return 0;
  if (!well_formed || (parsed->intSubset && !(flags_ & kAllowDocumentType)) || parsed->extSubset) {
    xmlFreeDoc(parsed);
    return 0;
  }
  DropBlankText(xmlDocGetRootElement(parsed));
  xmlFreeDoc(document_);
  document_ = parsed;
  return 1;
}

int XmlDocument::LoadFile(std::u16string_view path, std::size_t max_bytes) {
  if (!document_) return 0;
  QFile file(ToQString(path));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // One byte more than the limit tells a file that is too large from one that fits.
  const QByteArray bytes = file.read(static_cast<qint64>(max_bytes) + 1);
  if (file.error() != QFileDevice::NoError || static_cast<std::size_t>(bytes.size()) > max_bytes) return 0;
  return Parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), nullptr);
}

int XmlDocument::LoadText(std::u16string_view text) {
  std::u16string current(text);
  // Runs at most twice. Take a text that declares UTF-8 and holds U+00E9 before a tag: the UTF-16
  // attempt is skipped, and the low byte 0xE9 is not valid UTF-8 there, so that attempt fails. The
  // second round, with the encoding removed, finds no declared name and parses the characters as
  // UTF-16.
  for (bool shortened = false;; shortened = true) {
    // As UTF-16 characters; a declaration that names a byte encoding cannot apply to them.
    const auto declared = DeclaredEncoding(current);
    if (!declared || IsUtf16Name(*declared)) {
      const char* bytes = reinterpret_cast<const char*>(current.data());
      if (Parse(bytes, current.size() * sizeof(char16_t), "UTF-16LE")) return 1;
    }
    // The low byte of every character, in the encoding the declaration names.
    std::string low_bytes(current.size(), '\0');
    // Suits text in which each character carries one byte of the original file. For others the
    // upper half is lost: U+0416 becomes 0x16.
    for (std::size_t i = 0; i < current.size(); ++i) low_bytes[i] = static_cast<char>(current[i] & 0xFF);
    if (Parse(low_bytes.data(), low_bytes.size(), nullptr)) return 1;
    // Once more without the encoding part of the declaration.
    if (shortened || current.empty()) return 0;
    const WideString searchable(current);
    char16_t quote = u'"';
    long at = searchable.Find(u"encoding=\"");
    if (at < 0) {
      quote = u'\'';
      at = searchable.Find(u"encoding='");
    }
    if (at < 0) return 0;
    // 10 is the length of encoding= with its opening mark, so the search starts at the first
    // character of the name.
    const std::size_t close = current.find(quote, static_cast<std::size_t>(at) + 10);
    if (close == std::u16string::npos) return 0;
    // Removes the name, its marks and the word before them; version="1.0" encoding="UTF-8" keeps
    // just the version and a trailing space, which a declaration may have.
    current.erase(static_cast<std::size_t>(at), close + 1 - static_cast<std::size_t>(at));
  }
}

int XmlDocument::SaveFile(std::u16string_view path) const {
  if (!document_) return 0;
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(document_, &text, &size, "UTF-8");
  if (!text) return 0;
  QSaveFile file(ToQString(path));
  // A short write counts as a failure. Without the commit below, QSaveFile discards what was
  // written and leaves an existing file untouched.
  bool written = file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(text), size) == size;
  xmlFree(text);
  written = written && file.commit();
  return written ? 1 : 0;
}

WideString XmlDocument::NodeName(Node node) {
  if (!node) return {};
  switch (node->type) {
    case XML_TEXT_NODE: return WideString(u"#text");
    case XML_CDATA_SECTION_NODE: return WideString(u"#cdata-section");
    case XML_COMMENT_NODE: return WideString(u"#comment");
    default: break;
  }
  std::u16string name;
  // A prefix is part of the name, so a path must spell it as the file does, as in x:item. An
  // element in a default namespace has no prefix and is found by its bare name.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
    name = FromXml(node->ns->prefix) + u":";
  }
  name += FromXml(node->name);
  return WideString(name);
}

WideString XmlDocument::NodeText(Node node) {
  if (!node) return {};
  // xmlNodeGetContent returns a new buffer that the caller owns, so it is freed once its text has
  // been decoded.
  xmlChar* content = xmlNodeGetContent(node);
  WideString text(FromXml(content));
  if (content) xmlFree(content);
  return text;
}

int XmlDocument::FindChild(std::optional<std::u16string_view> name, const Callback* callback, WideString& text,
                           Node& node) const {
  text.Clear();
  if (!document_) return 0;
  // Needs a node to stay on. Without one, "#text" is compared with the root's name like any other.
  if (node && name && *name == u"#text") {
    text = NodeText(node);
    return 1;
  }
  if (!node) {
    xmlNodePtr root = xmlDocGetRootElement(document_);
    if (!root) return 0;
    const WideString root_name = NodeName(root);
    const WideString root_text = NodeText(root);
    if (name && EqualsNoCase(root_name, *name)) {
      node = root;
      text = root_text;
      return 1;
    }
    return callback && *callback ? (*callback)(kChildNode, root, root_name, root_text) : 0;
  }
  int result = 0;
  // Tries one candidate and returns true to end the search. A name match moves node and wins
  // before the callback is asked. Otherwise the callback's value is kept in result, so the last
  // one is what the caller gets.
  const auto offer = [&](int kind, Node candidate) -> bool {
    const WideString candidate_name = NodeName(candidate);
    if (name && EqualsNoCase(candidate_name, *name)) {
      node = candidate;
      text = NodeText(candidate);
      result = 1;
      return true;
    }
    if (callback && *callback) {
      result = (*callback)(kind, candidate, candidate_name, NodeText(candidate));
      if (result == 1) return true;
    }
    return false;
  };
  if (node->type == XML_ELEMENT_NODE) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      if (offer(kAttributeNode, reinterpret_cast<Node>(attribute))) return result;
    }
  }
  // libxml2 keeps an attribute's value in child text nodes; they are not offered, so an attribute
  // is the end of a path.
  if (node->type != XML_ATTRIBUTE_NODE) {
    // The next sibling is read after the callback returns, so a callback must not remove or free
    // the node it was given.
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (offer(kChildNode, child)) return result;
    }
  }
  return result;
}

// One step of a path walk that only finds the node: the text of a node is all the text
// below it, so building it for every step (the root's is the whole document) would cost
// time and memory in proportion to the document for every lookup.
bool XmlDocument::StepTo(std::u16string_view name, Node& node) const {
  if (!document_) return false;
  if (node && name == u"#text") return true;
  if (!node) {
    xmlNodePtr root = xmlDocGetRootElement(document_);
    if (!root || !EqualsNoCase(NodeName(root), name)) return false;
    node = root;
    return true;
  }
  // An attribute hides a child element of the same name: where element a has an attribute id of 1
  // and a child id holding 2, the path a\id reads 1.
  if (node->type == XML_ELEMENT_NODE) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      if (EqualsNoCase(NodeName(reinterpret_cast<Node>(attribute)), name)) {
        node = reinterpret_cast<Node>(attribute);
        return true;
      }
    }
  }
  if (node->type != XML_ATTRIBUTE_NODE) {
    // The first match in document order wins, so later siblings of the same name are reached
    // through Enumerate, not by path.
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (EqualsNoCase(NodeName(child), name)) {
        node = child;
        return true;
      }
    }
  }
  return false;
}

int XmlDocument::ReadValue(std::u16string_view path, WideString& text, Node start) const {
  text.Clear();
  const auto names = SplitPath(path);
  // A path without names is a failure even when start is given; "#text" is the way to read the
  // start node itself.
  if (names.empty()) return 0;
  Node node = start;
  for (std::u16string_view name : names) {
    if (!StepTo(name, node)) return 0;
  }
  text = NodeText(node);
  return 1;
}

std::optional<std::uint64_t> XmlDocument::ParseNumberText(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::uint64_t value = 0;
  bool any_digit = false;
  bool overflow = false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    any_digit = true;
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - u'0');
    // Tests for overflow without overflowing. With value 1844674407370955161 a digit of 5 still
    // fits and gives the maximum, while a 6 sets the flag.
    if (value > (kMax - digit) / 10) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (!any_digit) return std::nullopt;
  // Comes before the sign, so a number that is too large gives the maximum with or without a
  // minus.
  if (overflow) return kMax;
  // "-1" gives 2^64 - 1, whose low 32 bits read as -1 again. Anything after the digits is ignored,
  // so "12px" is 12.
  return negative ? ~value + 1 : value;
}

std::uint64_t XmlDocument::ReadNumber(std::u16string_view path, std::uint64_t default_value, Node start) const {
  WideString text;
  if (!ReadValue(path, text, start)) return default_value;
  // The default also stands in for text without a leading number, but not for one that is too
  // large.
  return ParseNumberText(text).value_or(default_value);
}

XmlDocument::Node XmlDocument::NodeAt(std::u16string_view path, Node start) {
  if (!document_) return nullptr;
  const auto names = SplitPath(path);
  if (names.empty()) return nullptr;
  Node node = start;
  for (std::u16string_view name : names) {
    Node found = node;
    if (StepTo(name, found)) {
      node = found;
      continue;
    }
    Node created = nullptr;
    // Missing steps become elements, never attributes. With a null node this creates the root,
    // which fails if a root of another name exists. Elements made for earlier steps stay in the
    // tree when a later step fails.
    if (!AddElement(node, name, std::nullopt, &created)) return nullptr;
    node = created;
  }
  return node;
}

int XmlDocument::WriteNumber(std::u16string_view path, std::uint64_t value, Node start) {
  Node node = NodeAt(path, start);
  if (!node) return 0;
  WideString text;
  text.Format(u"%I64u", static_cast<unsigned long long>(value));
  return SetText(node, text);
}

int XmlDocument::Enumerate(std::u16string_view path, const Callback& callback, Node start) const {
  if (!document_) return 0;
  Node node = start;
  for (std::u16string_view name : SplitPath(path)) {
    if (!StepTo(name, node)) return 0;
  }
  WideString text;
  // Without a name nothing can match, so FindChild just offers the nodes to the callback.
  return FindChild(std::nullopt, &callback, text, node);
}

int XmlDocument::AddElement(Node parent, std::u16string_view name, std::optional<std::u16string_view> text,
                            Node* created) {
  // Cleared first, so the caller sees nullptr after any failure.
  if (created) *created = nullptr;
  if (!document_) return 0;
  const std::string utf8_name = EncodeUtf8(name);
  if (xmlValidateName(Xml(utf8_name), 0) != 0) return 0;
  if (parent && parent->type != XML_ELEMENT_NODE) return 0;
  if (!parent && xmlDocGetRootElement(document_)) return 0;  // a document has one root
  xmlNodePtr element = xmlNewDocNode(document_, nullptr, Xml(utf8_name), nullptr);
  if (!element) return 0;
  if (text && !text->empty()) {
    // The temporary UTF-8 string lives until the end of this statement, which is enough because
    // libxml2 copies the text.
    xmlNodePtr text_node = xmlNewDocText(document_, Xml(XmlTextUtf8(*text)));
    if (!text_node || !xmlAddChild(element, text_node)) {
      if (text_node) xmlFreeNode(text_node);
      xmlFreeNode(element);
      return 0;
    }
  }
  // The element is attached last, when it is complete. Until then no tree owns it, so each failure
  // has to free it by hand.
  if (parent) {
    if (!xmlAddChild(parent, element)) {
      xmlFreeNode(element);
      return 0;
    }
  } else {
    xmlDocSetRootElement(document_, element);
  }
  if (created) *created = element;
  return 1;
}

int XmlDocument::SetAttribute(Node node, std::u16string_view name, std::u16string_view value) {
  if (!document_ || !node || node->type != XML_ELEMENT_NODE) return 0;
  const std::string utf8_name = EncodeUtf8(name);
  if (xmlValidateName(Xml(utf8_name), 0) != 0) return 0;
  // Replaces the value of an existing attribute or adds a new one. The match here is by exact
  // case, unlike in paths, so setting "ID" beside "id" adds a second attribute.
  return xmlSetProp(node, Xml(utf8_name), Xml(XmlTextUtf8(value))) ? 1 : 0;
}

int XmlDocument::SetText(Node node, std::u16string_view text) {
  if (!document_ || !node) return 0;
  const std::string utf8 = XmlTextUtf8(text);
  if (xmlAttrPtr attribute = AsAttribute(node)) {
    return xmlSetProp(attribute->parent, attribute->name, Xml(utf8)) ? 1 : 0;
  }
  // Setting an element's text removes everything beneath it, child elements included, so nodes
  // obtained from there become invalid. Its attributes stay.
  if (node->type != XML_ELEMENT_NODE) return 0;
  // Replaces the content; the text is taken as it is, not as markup.
  xmlNodeSetContent(node, nullptr);
  if (utf8.empty()) return 1;
  // xmlNodeSetContent would read "&amp;" in its argument as a reference, whereas a text node keeps
  // those five characters.
  xmlNodePtr text_node = xmlNewDocText(document_, Xml(utf8));
  if (!text_node) return 0;
  if (!xmlAddChild(node, text_node)) {
    xmlFreeNode(text_node);
    return 0;
  }
  return 1;
}

}  // namespace quillmar
