// The base of the DOM readers of fiscal XML and the shared typed value reader: a node's trimmed
// text turned into a value by its field type (texts, whole numbers, decimals with "." or ",",
// dates and times, flags), the attribute and CNPJ-or-CPF readers, the Signature group read into
// TSignature, and the text clean-up the DOM writer applies before storing a text field.
// Invariants: decimals are read without the locale; a missing node reads as the type's zero;
// the reader owns its document.
#pragma once

#include <istream>
#include <string>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvVariant.h"
#include "fiscal/model/Signature.h"
#include "fiscal/xml/KrvXmlDocument.h"

namespace kv::fiscal {

// The node's trimmed text converted by the field type; a null node reads as the type's zero.
// Raises EKrvException ("Node <name> com conteúdo inválido. text") for an unreadable field type,
// EConvertError for hours, minutes and fixed-position dates that are not numbers.
TKrvVariant LerConteudoNo(const TKrvXmlNode& node, TKrvTipoCampo tipo);
std::string LerConteudoAtributo(const TKrvXmlAttribute& attr);
std::string LerCNPJCPFDoNo(const TKrvXmlNode& node);
void LerAssinaturaDoNo(const TKrvXmlNode& signatureNode, TSignature& sig);
// Text clean-up: accents removed (Windows-1252 repertoire), runs of blanks collapsed, line breaks
// replaced by the marker, trimmed; C0 control characters other than TAB, CR and LF are dropped.
std::string TratarTextoXml(bool removerEspacosDuplos, const std::string& texto, bool removerAcentos,
                           bool substituirQuebrasLinha, const std::string& quebraDeLinha);

// Reads a decimal with implied decimals (digits only) or with "." and "," both accepted.
double LerDecimal(const std::string& texto, int casas, bool floatIsIntString);

class TKrvXmlReader {
 public:
  TKrvXmlReader() = default;
  virtual ~TKrvXmlReader() = default;
  TKrvXmlReader(const TKrvXmlReader&) = delete;
  TKrvXmlReader& operator=(const TKrvXmlReader&) = delete;

  std::string Arquivo;
  TKrvXmlDocument& Document() { return document_; }

  // A concrete reader loads Arquivo into Document and fills its model; true on success.
  virtual bool LerXml() = 0;
  // Reads the file's text: a byte-order mark dropped, line breaks as CR LF, the last line ended too.
  bool CarregarArquivo(const std::string& caminhoArquivo);
  bool CarregarArquivo(std::istream& stream);
  virtual TKrvVariant ObterConteudo(const TKrvXmlNode& node, TKrvTipoCampo tipo) const {
    return LerConteudoNo(node, tipo);
  }
  std::string ObterCNPJCPF(const TKrvXmlNode& node) const;

 private:
  TKrvXmlDocument document_;
};

}  // namespace kv::fiscal
