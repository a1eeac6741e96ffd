// The notes of the NF-e component: each note owns its document model with the writer and reader
// bound to it, and is generated, signed (with the NFC-e QR code), validated and saved.
// Invariants:
// - XMLOriginal always starts with the UTF-8 declaration; XMLAssinado is the same text whenever that
//   text holds a signature, and empty otherwise;
// - a signed NFC-e carries infNFeSupl after infNFe and before Signature, and its infNFe is the text
//   that was signed;
// - nothing is signed when the certificate belongs to another company.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/component/KrvDFeExcecoes.h"
#include "fiscal/model/KrvNFe_Classes.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/xml/KrvNFe_XmlReader.h"

namespace kv::fiscal {

class TKrvNFe;
class TConfiguracoesNFe;

class NotaFiscal {
 public:
  explicit NotaFiscal(TKrvNFe& owner);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe& NFe() { return *FNFe; }
  std::string GerarXML();
  void Assinar();
  void Validar();
  bool LerXML(const std::string& xml);
  bool GravarXML(const std::string& nomeArquivo = "", const std::string& pathArquivo = "");
  std::string CalcularNomeArquivoCompleto(const std::string& nomeArquivo = "", const std::string& pathArquivo = "");

  const std::string& XMLOriginal() const { return FXMLOriginal; }
  void SetXMLOriginal(const std::string& xml);
  // Reading the signed text of an unsigned note signs it first.
  const std::string& XMLAssinado();
  const std::string& XML() const { return FXMLOriginal; }
  // Writing the note's XML reads it into the model.
  bool SetXML(const std::string& xml) { return LerXML(xml); }
  std::string Alertas;
  std::string ErroValidacao;
  std::string ErroValidacaoCompleto;
  std::string NomeArq;

  std::string NumID() const;
  int cStat() const { return FNFe->procNFe.cStat; }
  std::string Msg() const { return FNFe->procNFe.xMotivo; }
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;

 private:
  std::string NomeArquivoPadrao() const;
  std::string PathArquivoPadrao();
  // Alertas := the writer's alert list, one per line.
  void CopiarAlertas();
  TKrvNFe& FOwner;
  std::unique_ptr<TNFe> FNFe;
  std::unique_ptr<TNFeXmlWriter> FWriter;
  std::unique_ptr<TNFeXmlReader> FReader;
  std::string FXMLOriginal, FXMLAssinado;
};

class TNotasFiscais {
 public:
  // The owner's type is fixed by the parameter's type, so an owner of another kind cannot be passed
  // and there is no wrong-owner error to raise.
  explicit TNotasFiscais(TKrvNFe& owner) : FOwner(owner) {}
  TKrvNFe& KrvNFe() { return FOwner; }

  NotaFiscal& Add();
  void Clear() { FItens.clear(); }
  size_t Count() const { return FItens.size(); }
  NotaFiscal& Items(size_t i);
  NotaFiscal& operator[](size_t i) { return Items(i); }

  void GerarNFe();
  void Assinar();
  void Validar();
  bool GravarXML(const std::string& pathNomeArquivo = "");
  bool LoadFromFile(const std::string& caminhoArquivo, bool gerarNFe = false);
  bool LoadFromString(const std::string& xml, bool gerarNFe = false);

 private:
  TKrvNFe& FOwner;
  std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

}  // namespace kv::fiscal
