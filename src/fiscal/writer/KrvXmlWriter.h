// Base of the writers that build fiscal XML through the document model: owns the document, the
// options and the alert list, and offers the typed field writer that turns one model value into
// one element.
// Invariants:
//  - a writer never stops on bad data: every size, presence or content problem of a value becomes
//    one line in ListaDeAlertas, and the element is still written (or left out by its occurrence);
//  - only failures of the document layer raise;
//  - decimal fields never depend on the locale; an optional decimal that rounds to zero at its
//    own number of decimals counts as empty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvVariant.h"
#include "fiscal/model/Signature.h"
#include "fiscal/xml/KrvXmlDocument.h"

namespace kv::fiscal {

class TKrvXmlWriterOptions {
 public:
  virtual ~TKrvXmlWriterOptions() = default;
  char DecimalChar = '.';
  bool SomenteValidar = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  bool IdentarXML = false;
  bool SuprimirDecimais = false;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha = ";";
};

class TKrvXmlWriter {
 public:
  TKrvXmlWriter();
  virtual ~TKrvXmlWriter() = default;
  TKrvXmlWriter(const TKrvXmlWriter&) = delete;
  TKrvXmlWriter& operator=(const TKrvXmlWriter&) = delete;

  std::vector<std::string> ListaDeAlertas;
  std::string PrefixoPadrao;
  // The path of the element being written ("<det nItem=\"2\"><prod>"), the %TAGNIVEL% of alerts.
  std::string TagNivel;
  TKrvXmlDocument& Document() { return *FDocument; }

  virtual TKrvXmlNode CriarElemento(const std::string& nome, const std::string& ns = "",
                                    const std::string& prefixo = "");
  virtual TKrvXmlNode AdicionarCampo(TKrvTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max,
                                     int ocorrencia, const TKrvVariant& valor, std::string_view Descricao = "",
                                     bool ParseTextoXML = true, std::string_view Atributo = "");
  void RegistrarAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                       const std::string& Alerta);
  TKrvXmlNode AdicionarCNPJCPF(const std::string& IDCNPJ, const std::string& IDCPF, const std::string& valor,
                               bool Obrigatorio = true, bool PreencheZeros = true);
  TKrvXmlNode AdicionarCNPJ(const std::string& ID, const std::string& valor, int cPais, bool Obrigatorio);
  TKrvXmlNode GerarElementoSignature(const TSignature& sig);
  virtual std::string ObterNomeArquivo() { return ""; }
  // The options object of the derived writer's own option class.
  virtual std::unique_ptr<TKrvXmlWriterOptions> CriarOpcoes() = 0;
  virtual bool GerarXml() = 0;

 protected:
  // Called by the derived constructor with its CriarOpcoes(): a base constructor reaches no
  // derived override, so the base cannot ask for the options itself.
  void IniciarOpcoes(std::unique_ptr<TKrvXmlWriterOptions> op) { FOpcoes = std::move(op); }
  std::unique_ptr<TKrvXmlDocument> FDocument;
  std::unique_ptr<TKrvXmlWriterOptions> FOpcoes;
};

// Enters one element level of the alert path for the scope of a group writer.
class TNivelTag {
 public:
  TNivelTag(TKrvXmlWriter& w, const std::string& tag) : w_(w), antes_(w.TagNivel) { w.TagNivel += tag; }
  ~TNivelTag() { w_.TagNivel = antes_; }
  TNivelTag(const TNivelTag&) = delete;
  TNivelTag& operator=(const TNivelTag&) = delete;

 private:
  TKrvXmlWriter& w_;
  std::string antes_;
};

// Appends a node when there is one (a field left out is skipped).
inline void Anexar(TKrvXmlNode& pai, TKrvXmlNode filho) {
  if (filho) pai.AppendChild(filho);
}

}  // namespace kv::fiscal
