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

#include <string>

#include "printing/impressao_pdf.h"

namespace kv::printing {

class TFrmImpressaoCaixa : public TLayoutImpressao {
 public:
  // `completo`: with the list of the register's cash lines.
  TFrmImpressaoCaixa(TContextoImpressao ctx, bool completo) : TLayoutImpressao(std::move(ctx)), completo_(completo) {}
  void GerarPdf(const std::string& CaixaIdpk);
  // The page's figures, kept for the tests and the tag text.
  struct Figuras {
    double saldoInicial = 0, vendido = 0, cancelado = 0, recebido = 0, recebimentoEstornado = 0, estornado = 0,
           devolucoes = 0, sangria = 0, fechamento = 0, suprimento = 0, entradas = 0, saidas = 0, saldoEsperado = 0;
  } F;

  std::string NomeFrame() const override { return completo_ ? "TFrmImpressaoCaixaCompleto" : "TFrmImpressaoCaixaResumido"; }

 private:
  bool completo_;
};

class TFrmImpressaoCaixaCego : public TLayoutImpressao {
 public:
  TFrmImpressaoCaixaCego(TContextoImpressao ctx, bool completo)
      : TLayoutImpressao(std::move(ctx)), completo_(completo) {}
  void GerarPdf(const std::string& CaixaIdpk);

  std::string NomeFrame() const override { return completo_ ? "TFrmImpressaoCaixaCegoCompleto" : "TFrmImpressaoCaixaCegoResumido"; }

 private:
  bool completo_;
};

class TFrmImpressaoComprovanteLancamento : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  void GerarPdf(const std::string& LancamentoIdpk);

 private:
  // Empties the slip (every text of the page) and its tag text.
  void LimparCampos();
};

}  // namespace kv::printing
