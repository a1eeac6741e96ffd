// The cash-register documents: the summary and complete closing reports of a register, the same two
// for a register closed blind (informed, computed and difference per payment form), and the slip of
// one cash line (withdrawal, top-up, edited opening). Each fills its page and its tag text once, from
// the local database, and reports its own failures (toast and log); nothing is raised to the caller.
//
// Invariants:
// - Ids reach the statements as bound parameters.
// - Every value placed in the tag text goes through EscaparTags.
// - The tag text ends with the maker's web address line and "</corte_total>", or is empty when the
//   document could not be built.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printing/impressao_pdf.h"

namespace kv::printing {

// One cash line of a register, as the complete reports list it.
struct TLancamentoCaixa {
  std::string hora, descricao, observacao;
  double valor = 0;
};

// What the closing reports share: the register's cash lines, in the order they were made.
class TLayoutFechamentoCaixa : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;

 protected:
  std::vector<TLancamentoCaixa> CarregarLancamentos(const std::string& CaixaIdpk);
};

// One payment form's movements without balance impact (sales, receipts, reversals, net), or their total.
struct TLinhaSemImpactoSaldo {
  std::string forma;
  double vendas = 0, receb = 0, estornos = 0, liquido = 0;
};

class TFrmImpressaoCaixa : public TLayoutFechamentoCaixa {
 public:
  // `completo`: with the list of the register's cash lines.
  TFrmImpressaoCaixa(TContextoImpressao ctx, bool completo)
      : TLayoutFechamentoCaixa(std::move(ctx)), completo_(completo) {}
  void GerarPdf(const std::string& CaixaIdpk);
  // The page's figures, kept for the tests and the tag text.
  struct Figuras {
    double saldoInicial = 0, vendido = 0, cancelado = 0, recebido = 0, recebimentoEstornado = 0, estornado = 0,
           devolucoes = 0, sangria = 0, fechamento = 0, suprimento = 0, entradas = 0, saidas = 0, saldoEsperado = 0;
  } F;

  std::string NomeFrame() const override { return completo_ ? "TFrmImpressaoCaixaCompleto" : "TFrmImpressaoCaixaResumido"; }

 private:
  // Writes the tag text into `MmTexto`; `GerarPdf` calls it last.
  void GerarImpressaoTexto(const std::vector<TLinhaSemImpactoSaldo>& qrSemImpactoSaldo,
                           const std::vector<TLancamentoCaixa>& qrLancamentos);
  bool completo_;
  std::string cabCaixa_, cabData_;  // the register's number and date as the page shows them
};

class TFrmImpressaoCaixaCego : public TLayoutFechamentoCaixa {
 public:
  TFrmImpressaoCaixaCego(TContextoImpressao ctx, bool completo)
      : TLayoutFechamentoCaixa(std::move(ctx)), completo_(completo) {}
  void GerarPdf(const std::string& CaixaIdpk);

  std::string NomeFrame() const override { return completo_ ? "TFrmImpressaoCaixaCegoCompleto" : "TFrmImpressaoCaixaCegoResumido"; }

 private:
  // Write the tag text into `MmTexto` from the parsed closing object (and, for the complete report,
  // the register's cash lines); `GerarPdf` calls it last.
  void GerarImpressaoTexto(const nlohmann::ordered_json& Obj);
  void GerarImpressaoTexto(const std::vector<TLancamentoCaixa>& qrLancamentos, const nlohmann::ordered_json& Obj);
  bool completo_;
  std::string cabCaixa_, cabData_;  // the register's number and date as the page shows them
};

// The two closing reports of a register, as the callers name them.
class TFrmImpressaoCaixaResumido : public TFrmImpressaoCaixa {
 public:
  explicit TFrmImpressaoCaixaResumido(TContextoImpressao ctx) : TFrmImpressaoCaixa(std::move(ctx), false) {}
};
class TFrmImpressaoCaixaCompleto : public TFrmImpressaoCaixa {
 public:
  explicit TFrmImpressaoCaixaCompleto(TContextoImpressao ctx) : TFrmImpressaoCaixa(std::move(ctx), true) {}
};
class TFrmImpressaoCaixaCegoResumido : public TFrmImpressaoCaixaCego {
 public:
  explicit TFrmImpressaoCaixaCegoResumido(TContextoImpressao ctx) : TFrmImpressaoCaixaCego(std::move(ctx), false) {}
};
class TFrmImpressaoCaixaCegoCompleto : public TFrmImpressaoCaixaCego {
 public:
  explicit TFrmImpressaoCaixaCegoCompleto(TContextoImpressao ctx) : TFrmImpressaoCaixaCego(std::move(ctx), true) {}
};

class TFrmImpressaoComprovanteLancamento : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  void GerarPdf(const std::string& LancamentoIdpk);

 private:
  // Empties the slip (every text of the page) and its tag text.
  void LimparCampos();
  // Writes the tag text into `MmTexto` from the fields the page showed; `GerarPdf` calls it last.
  void GerarImpressaoTexto();
  struct Campos {
    std::string titulo, usuario, caixa, dataCaixa, impressao, descricao, valor, razao, cnpj;
  } texto_;
};

}  // namespace kv::printing
