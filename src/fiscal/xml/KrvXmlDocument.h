// The XML document object model of the fiscal side: thin handles over libxml2's own tree.
// A TKrvXmlDocument owns its libxml2 document; nodes, attributes and namespace declarations are
// handles (cheap to copy) into that tree, and the lists (children, attributes, declarations) are
// views computed from it. The document adds name lookups, the CDATA rule of content assignment,
// the save options and safe parsing.
// Invariants:
//  - parsing never loads a DTD, never substitutes entities and never touches the network
//    (XML_PARSE_NONET, per call; no process-wide libxml2 setting is changed);
//  - a detached element (CreateElement, CreateCDATA) belongs to the document until it is appended
//    or made the root; detached nodes still unattached when the document dies are freed with it;
//  - removing a node (list Remove, Clear, Root replacement) frees it with its subtree: handles to
//    it become invalid, every other handle stays valid;
//  - appending a text node next to a text node merges them and the appended handle is updated to
//    the surviving node; changing a declaration's prefix or URI re-points every node of the
//    subtree that used the old declaration before freeing it;
//  - a document and its handles are used by one thread at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fiscal/model/KrvObjectList.h"
#include "fiscal/model/KrvUtil.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;
struct _xmlNs;

namespace kv::fiscal {

class EKrvXmlException : public EKrvException {
 public:
  explicit EKrvXmlException(const std::string& msg) : EKrvException(msg) {}
};

// Save options; the values are libxml2's xmlSaveOption flags.
enum TSaveOption : int {
  XML_SAVE_FORMAT_ = 1,
  XML_SAVE_NO_DECL_ = 2,
  XML_SAVE_NO_EMPTY_ = 4,
  XML_SAVE_NO_XHTML_ = 8,
  XML_SAVE_XHTML_ = 16,
  XML_SAVE_AS_XML_ = 32,
  XML_SAVE_AS_HTML_ = 64,
  XML_SAVE_WSNONSIG_ = 128,
};
using TSaveOptions = int;  // sum of TSaveOption values

enum TKrvXmlNodeType : uint8_t {
  ntUnknown, ntElement, ntAttribute, ntText, ntCData, ntEntityRef, ntEntity, ntProcessingInstr, ntComment,
  ntDocument, ntDocType, ntDocFragment, ntNotation, ntHtmlDocument, ntDtd, ntElementDeclaration,
  ntAttributeDeclaration, ntEntityDeclaration, ntNamespaceDeclaration, ntXIncludeStart, ntXIncludeEnd,
  ntDocbDocument
};

class TKrvXmlDocument;
class TKrvXmlNode;
class TKrvXmlAttribute;
class TKrvXmlNamespace;
using TKrvXmlNodeArray = std::vector<TKrvXmlNode>;

class TKrvXmlAttribute {
 public:
  TKrvXmlAttribute() = default;
  TKrvXmlAttribute(_xmlNode* owner, _xmlAttr* attr) : owner_(owner), attr_(attr) {}
  explicit operator bool() const { return attr_ != nullptr; }
  _xmlAttr* Handle() const { return attr_; }
  std::string Name() const;
  // Renames the attribute (it moves to the end of the element's attributes).
  void SetName(const std::string& name);
  std::string Content() const;
  void SetContent(const std::string& value);
  bool operator==(const TKrvXmlAttribute& o) const { return attr_ == o.attr_; }

 private:
  _xmlNode* owner_ = nullptr;
  _xmlAttr* attr_ = nullptr;
};

class TKrvXmlNamespace {
 public:
  TKrvXmlNamespace() = default;
  TKrvXmlNamespace(_xmlNode* owner, _xmlNs* ns) : owner_(owner), ns_(ns) {}
  explicit operator bool() const { return ns_ != nullptr; }
  _xmlNs* Handle() const { return ns_; }
  std::string Prefixo() const;
  void SetPrefixo(const std::string& prefix);
  std::string Content() const;
  void SetContent(const std::string& href);
  bool operator==(const TKrvXmlNamespace& o) const { return ns_ == o.ns_; }

 private:
  void Substituir(const std::string& href, const std::string& prefix);
  _xmlNode* owner_ = nullptr;
  _xmlNs* ns_ = nullptr;
};

// Generic enumerator over a list view: index from -1; MoveNext past the end resets it.
template <class List, class Item>
class TKrvXmlListEnumerator {
 public:
  explicit TKrvXmlListEnumerator(List l) : list_(l) {}
  bool MoveNext() {
    ++index_;
    if (index_ < list_.Count()) return true;
    index_ = -1;
    return false;
  }
  Item Current() const { return index_ < 0 ? Item() : list_.Items(index_); }

 private:
  List list_;
  int index_ = -1;
};

class TKrvXMLNodeList {
 public:
  TKrvXMLNodeList(TKrvXmlDocument* doc, _xmlNode* parent) : doc_(doc), parent_(parent) {}
  int Count() const;
  TKrvXmlNode Items(int index) const;  // throws EArgumentOutOfRange outside 0..Count()-1
  TKrvXmlNode GetItem(int index) const;
  TKrvXmlNode Find(const std::string& name) const;       // exact stored name
  TKrvXmlNodeArray FindAll(const std::string& name) const;
  TKrvXmlNode FindAnyNs(const std::string& name) const;  // name without its prefix
  TKrvXmlNodeArray FindAllAnyNs(const std::string& name) const;
  void Remove(TKrvXmlNode item);  // frees the node with its subtree
  TKrvXmlListEnumerator<TKrvXMLNodeList, TKrvXmlNode> GetEnumerator() const {
    return TKrvXmlListEnumerator<TKrvXMLNodeList, TKrvXmlNode>(*this);
  }
  TKrvXmlNodeArray ToArray() const;
  TKrvXmlNode Parent() const;  // the element whose children these are

 private:
  TKrvXmlDocument* doc_;
  _xmlNode* parent_;
};

class TKrvXMLAttributeList {
 public:
  explicit TKrvXMLAttributeList(_xmlNode* parent, TKrvXmlDocument* doc = nullptr) : doc_(doc), parent_(parent) {}
  int Count() const;
  TKrvXmlAttribute Items(int index) const;
  TKrvXmlAttribute GetItem(const std::string& name) const;  // null when absent
  void Remove(TKrvXmlAttribute item);
  TKrvXmlListEnumerator<TKrvXMLAttributeList, TKrvXmlAttribute> GetEnumerator() const {
    return TKrvXmlListEnumerator<TKrvXMLAttributeList, TKrvXmlAttribute>(*this);
  }
  TKrvXmlNode Parent() const;  // the element holding these attributes (null without a document)

 private:
  TKrvXmlDocument* doc_;
  _xmlNode* parent_;
};

class TKrvXMLNamespaceList {
 public:
  explicit TKrvXMLNamespaceList(_xmlNode* parent, TKrvXmlDocument* doc = nullptr) : doc_(doc), parent_(parent) {}
  int Count() const;
  TKrvXmlNamespace Items(int index) const;
  // Declares the namespace on the element and puts the element itself into it.
  TKrvXmlNamespace Add(const std::string& href, const std::string& prefix);
  void Remove(TKrvXmlNamespace item);
  TKrvXmlListEnumerator<TKrvXMLNamespaceList, TKrvXmlNamespace> GetEnumerator() const {
    return TKrvXmlListEnumerator<TKrvXMLNamespaceList, TKrvXmlNamespace>(*this);
  }
  TKrvXmlNode Parent() const;  // the element holding these declarations (null without a document)

 private:
  TKrvXmlDocument* doc_;
  _xmlNode* parent_;
};

using TKrvXMLNodeListEnumerator = TKrvXmlListEnumerator<TKrvXMLNodeList, TKrvXmlNode>;
using TKrvXMLAttributeListEnumerator = TKrvXmlListEnumerator<TKrvXMLAttributeList, TKrvXmlAttribute>;
using TKrvXMLNamespaceListEnumerator = TKrvXmlListEnumerator<TKrvXMLNamespaceList, TKrvXmlNamespace>;

// Nodes, attributes and declarations are copyable handles rather than owning wrappers. That is
// sound because libxml2's document owns every node of its tree and the TKrvXmlDocument owns that
// document and every detached node it made: a handle never frees anything (no double free), and
// the document frees the whole tree with its detached nodes when it dies or removes a subtree (no
// leak). A handle must not outlive its document, as a wrapper could not.
class TKrvXmlNode {
 public:
  TKrvXmlNode() = default;
  TKrvXmlNode(TKrvXmlDocument* doc, _xmlNode* node);  // throws when either is null
  explicit operator bool() const { return node_ != nullptr; }
  bool IsNull() const { return node_ == nullptr; }
  _xmlNode* Handle() const { return node_; }
  TKrvXmlDocument* Document() const { return doc_; }
  bool operator==(const TKrvXmlNode& o) const { return node_ == o.node_; }

  std::string Name() const;
  void SetName(const std::string& name);  // empty: EKrvXmlException
  std::string LocalName() const;
  // Text of the node and all its descendants (entity references contribute nothing).
  std::string Content() const;
  // Appends text (or, for a value holding "<![CDATA[", a CDATA section with what it encloses).
  void SetContent(const std::string& value);
  std::string OuterXml() const;
  std::string InnerXml() const;
  TKrvXmlNodeType NodeType() const;

  TKrvXmlNode AddChild(const std::string& name, const std::string& ns = "", const std::string& prefix = "");
  // Appends the node as the last child. When libxml2 merges it into a preceding text node the
  // handle is updated to the merged node.
  void AppendChild(TKrvXmlNode& child);
  void AppendChild(TKrvXmlNode&& child) {
    TKrvXmlNode c = child;
    AppendChild(c);
  }
  // Parses a fragment and appends copies of its top-level elements; raises on text that does not parse.
  void ImportXml(const std::string& xml);
  void SetAttribute(const std::string& name, const std::string& value);
  void SetNamespace(const std::string& href, const std::string& prefix = "");
  // Replaces the first text child by a text node holding the value.
  void SetText(const std::string& value);

  TKrvXMLNodeList Childrens() const { return TKrvXMLNodeList(doc_, node_); }
  TKrvXMLAttributeList Attributes() const { return TKrvXMLAttributeList(node_, doc_); }
  TKrvXMLNamespaceList Namespaces() const { return TKrvXMLNamespaceList(node_, doc_); }

  // Walks with the node's own cursor; past the last item: false, a null item, cursor reset.
  bool GetNextChild(TKrvXmlNode& out);
  bool GetNextAttribute(TKrvXmlAttribute& out);
  bool GetNextNamespace(TKrvXmlNamespace& out);

  // Decimals stored as digit strings with implied decimals (read by the typed value reader).
  bool FloatIsIntString() const;
  void SetFloatIsIntString(bool v);

  std::string AsString() const { return Content(); }
  int AsInteger() const;    // EConvertError when not a whole number
  double AsDouble() const;  // pt-BR form (decimal comma); EConvertError when not a number
  TDateTime AsDateTime(const std::string& format) const;
  TDateTime AsDate(const std::string& format) const { return AsDateTime(format); }
  TDateTime AsTime(const std::string& format) const { return AsDateTime(format); }

 private:
  TKrvXmlDocument* doc_ = nullptr;
  _xmlNode* node_ = nullptr;
};

inline TKrvXmlNode TKrvXMLNodeList::Parent() const {
  return doc_ && parent_ ? TKrvXmlNode(doc_, parent_) : TKrvXmlNode();
}
inline TKrvXmlNode TKrvXMLAttributeList::Parent() const {
  return doc_ && parent_ ? TKrvXmlNode(doc_, parent_) : TKrvXmlNode();
}
inline TKrvXmlNode TKrvXMLNamespaceList::Parent() const {
  return doc_ && parent_ ? TKrvXmlNode(doc_, parent_) : TKrvXmlNode();
}

// Releases libxml2's process-wide state (xmlCleanupParser, which runs xmlCleanupThreads). For the
// program's end, once no thread can still be inside libxml2: the shutdown calls it after every worker
// has finished. A document made afterwards sets the state up again.
void FinalizarLibXml();

class TKrvXmlDocument {
 public:
  explicit TKrvXmlDocument(const std::string& name = "", const std::string& ns = "", const std::string& prefix = "");
  ~TKrvXmlDocument();
  TKrvXmlDocument(const TKrvXmlDocument&) = delete;
  TKrvXmlDocument& operator=(const TKrvXmlDocument&) = delete;

  _xmlDoc* Handle() const { return doc_; }
  TKrvXmlNode Root();
  void SetRoot(TKrvXmlNode node);
  TSaveOptions SaveOptions = XML_SAVE_FORMAT_ | XML_SAVE_AS_XML_;
  std::string Name() const;

  TKrvXmlNode CreateElement(const std::string& name, const std::string& ns = "", const std::string& prefix = "");
  TKrvXmlNode CreateCDATA(const std::string& content);
  void Clear();

  std::string Xml() const;
  void SaveToFile(const std::string& filename) const;
  void SaveToStream(std::ostream& out) const;
  void LoadFromXml(const std::string& xml);
  void LoadFromFile(const std::string& filename);
  void LoadFromStream(std::istream& in);

 private:
  friend class TKrvXmlNode;
  friend class TKrvXMLNodeList;
  void Adotar(_xmlNode* n) { soltos_.insert(n); }
  void Liberar(_xmlNode* n);        // unlink and free a subtree, forgetting its bookkeeping
  void Esquecer(_xmlNode* n);       // drop bookkeeping of a node about to be freed
  void EsquecerSubarvore(_xmlNode* n);
  void LiberarSoltos();
  void Substituir(_xmlDoc* novo);   // a parsed document in place of the current one

  _xmlDoc* doc_ = nullptr;
  std::unordered_set<_xmlNode*> soltos_;           // detached nodes made by this document
  std::unordered_map<_xmlNode*, int> cursores_[3];  // children, attributes, declarations
  std::unordered_set<_xmlNode*> floatIsInt_;
};

// Parses a UTF-8 document safely (no network, no DTD loading, no entity substitution) and refuses
// one that declares a DOCTYPE. Raises EKrvXmlException naming libxml2's first reported cause on
// failure; nothing is written to the standard error. The caller frees the result.
_xmlDoc* ParseXmlSeguro(const char* data, size_t len, const char* url = nullptr);
// The same for a file, read by libxml2's file parser.
_xmlDoc* ParseArquivoXmlSeguro(const std::string& arquivo);

// Keeps libxml2's generic messages off this thread's standard error while it lives.
class TSilencioLibXml {
 public:
  TSilencioLibXml();
  ~TSilencioLibXml();
  TSilencioLibXml(const TSilencioLibXml&) = delete;
  TSilencioLibXml& operator=(const TSilencioLibXml&) = delete;

 private:
  void (*func_)(void*, const char*, ...);
  void* ctx_;
};

}  // namespace kv::fiscal
