// The text XML generator: writes XML tag by tag into a string, checking each field against its
// size and occurrence rules and turning every problem into an alert line instead of failing.
// Used for small documents (the nfeProc wrapper, the receipt-query request); the NF-e itself is
// written through the DOM writer. It can also fill a line-oriented text layout when one is loaded.
// Invariants: never raises for bad field values; decimals are written with the chosen decimal
// character from the value's shortest decimal form, independent of the locale; C0 control
// characters other than TAB, CR and LF never reach the output of a cleaned text field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fiscal/model/KrvDFe_Conversao.h"
#include "fiscal/model/KrvVariant.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

// A field value as the callers pass it.
using TValorCampo = TKrvVariant;

struct TGeradorOpcoes {
  char DecimalChar = '.';
  bool SomenteValidar = false;
  bool IdentarXML = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  int NivelIdentacao = 0;
  int TamanhoIdentacao = 3;
  bool SuprimirDecimais = false;
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha;
};

enum TpcnFormatoGravacao : uint8_t { fgXML, fgTXT };

// Alert messages of the generator and of the writers.
inline constexpr const char* ERR_MSG_VAZIO = "Nenhum valor informado";
inline constexpr const char* ERR_MSG_MENOR = "Tamanho menor que o mínimo permitido";
inline constexpr const char* ERR_MSG_MAIOR = "Tamanho maior que o máximo permitido";
inline constexpr const char* ERR_MSG_INVALIDO = "Conteúdo inválido";
inline constexpr const char* ERR_MSG_ARQUIVO_NAO_ENCONTRADO = "Arquivo não encontrado";

class TGerador {
 public:
  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  std::vector<std::string> LayoutArquivoTXT;
  std::vector<std::string> ListaDeAlertas;
  std::string IDNivel;
  TGeradorOpcoes Opcoes;
  std::string Prefixo;
  // Tag names, each preceded by "|": left out of the tag path / one indentation level lower.
  std::string TagsIgnorarNivel;
  std::string TagsReduzirIdentacao;

  void wGrupo(const std::string& TAG, const std::string& ID = "", bool Identar = true);
  void wCampo(TKrvTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max, int ocorrencias,
              const TValorCampo& valor, const std::string& Descricao = "", bool ParseTextoXML = true,
              const std::string& Atributo = "");
  void wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  void wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio);
  void wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio);
  void wTexto(const std::string& Texto);
  void wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao, const std::string& Alerta);
  void gtNivel(const std::string& ID);
  void gtCampo(const std::string& Tag, const std::string& ConteudoProcessado);
  void gtAjustarRegistros(const std::string& ID);
  bool SalvarArquivo(const std::string& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao = fgXML);

  const std::string& TagNivel() const { return tagNivel_; }

 private:
  void EscreverLinha(const std::string& s);
  std::string tagNivel_;
};

// Text cleaning of the generator: accents removed, XML escaped, blanks collapsed, line breaks
// replaced by the marker (removed when it is empty), trimmed.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string aTexto, bool RetirarAcentos = true,
                            bool SubstituirQuebrasLinha = true, const std::string& QuebraDeLinha = ";");
bool ValidarNumeros(const std::string& s);
// The document validator's verdict on the number's check digits.
bool pcnValidarCNPJ(const std::string& cnpj);
bool pcnValidarCPF(const std::string& cpf);

}  // namespace kv::fiscal
