// What a printing screen needs to print its documents: builders that fill one layout each and wrap it
// in a TDocumento, and the print loop that sends a list of documents, one after the other.
//
// Use from a screen (main thread):
//
//   kv::printing::TListaDocumentos docs;
//   if (auto d = kv::printing::DocumentoVenda(vendaIdpk, 1)) docs.push_back(d);
//   kv::printing::ImprimirDocumentos(docs, [](const kv::printing::TResultadoImpressao& r) { ... });
//
// The loop shows its own toasts ("Impressão efetuada" only when every selected document was sent,
// but not for the finished sale;
// "Não foi possível imprimir " + title + CR LF + message when one fails, which stops the loop) and
// logs failures; `fim` runs on the main thread when the loop ends. Pages are made on the main
// thread; the printer is prepared and the job sent on a worker, one job at a time, so a dead printer
// never freezes the window; a 600 ms pause follows each document.
//
// Invariants:
// - A builder returns null when its layout found nothing to print (its own notice, if any, shown).
// - A document's temporary pictures (QR code and logo copies) are deleted once it was sent or failed.
// - More builders can be registered under a name (payment receipts, vouchers, booklets ...), so that
//   the print centre lists the documents of layouts built elsewhere.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "printing/impressao_pdf.h"

namespace kv::printing {

// Builders of the layouts of this folder (context: the running program's when omitted).
std::shared_ptr<TDocumento> DocumentoNfce(const std::string& nfceIdpk, const std::string& tipoImpressao = {},
                                          const TContextoImpressao* ctx = nullptr);
// The sale or order receipt: titled "Venda" / "Pedido", or "<...> - 1ª Via" and "- 2ª Via" when two
// copies are made (`duasVias`).
std::shared_ptr<TDocumento> DocumentoVenda(const std::string& vendaIdpk, int via = 1,
                                           const TContextoImpressao* ctx = nullptr, bool pedido = false,
                                           bool duasVias = false);
std::string TituloDocumentoVenda(bool pedido, bool duasVias, int via);
std::shared_ptr<TDocumento> DocumentoCaixaResumido(const std::string& caixaIdpk, const TContextoImpressao* ctx = nullptr);
std::shared_ptr<TDocumento> DocumentoCaixaCompleto(const std::string& caixaIdpk, const TContextoImpressao* ctx = nullptr);
std::shared_ptr<TDocumento> DocumentoCaixaCegoResumido(const std::string& caixaIdpk,
                                                       const TContextoImpressao* ctx = nullptr);
std::shared_ptr<TDocumento> DocumentoCaixaCegoCompleto(const std::string& caixaIdpk,
                                                       const TContextoImpressao* ctx = nullptr);
std::shared_ptr<TDocumento> DocumentoComprovanteLancamento(const std::string& lancamentoIdpk,
                                                           const TContextoImpressao* ctx = nullptr);
// The two closing reports of a register: the blind ones when it was closed blind
// (`cai_fechamento_cego` not empty), else the ordinary ones.
TListaDocumentos DocumentosFechamentoCaixa(const std::string& caixaIdpk, const TContextoImpressao* ctx = nullptr);

// The payment documents of a sale or an NFC-e (card and PIX receipts, store-credit receipts and
// booklets) come from layouts built elsewhere: they register one builder here, called by the print
// centre for each payment row in the row's order.
struct TLinhaPagamentoImpressao {
  std::string idpk;                   // the sale's or NFC-e's id
  std::string origemIdpk;             // nof_origem_id (NFC-e only)
  std::string vendaNfceFormaPgtoIdpk; // the payment row's id
  int classificacao = 0;
  std::string antecipadoCartaoIdpk, antecipadoPixIdpk;
  bool nfce = false;                  // the row belongs to an NFC-e
  std::string vendaIdpk;              // the sale's id when known
  const TContextoImpressao* contexto = nullptr;  // the screen's layout context (the program's when null)
  // The finished-sale screen's lines follow the receipt-copy settings; the print centre's list every
  // copy (both card and PIX copies, one store-credit receipt, every booklet).
  bool copiasPelasConfiguracoes = false;
  // The log tag of a failed PIX booklet: each screen logs it under its own name.
  std::string tagCarnePix = "MontarDocumentos/Carne";
  // The screen whose name a failed receipt or booklet of the line is logged under.
  std::string unidadeFalha = "TFrmPDF";
};
// The payment lines whose documents a finished sale prints, in the classes that have documents (3, 4,
// 5, 7, 10, 15, 17, 66): with an NFC-e its own lines (nfce_forma_pagamento), else the sale's active lines
// while the sale is not cancelled. `vendaIdpk` also goes into each line, whose failures are logged
// under the finished-sale screen's name. Raises on a database error.
std::vector<TLinhaPagamentoImpressao> LinhasPagamentoVendaFinalizada(const std::string& vendaIdpk,
                                                                     const std::string& nfceIdpk,
                                                                     const TContextoImpressao* ctx = nullptr);
using TConstrutorDocumentosPagamento = std::function<TListaDocumentos(const TLinhaPagamentoImpressao&, int numeroLinha)>;
void RegistrarDocumentosPagamento(TConstrutorDocumentosPagamento construtor);
TListaDocumentos DocumentosPagamento(const TLinhaPagamentoImpressao& linha, int numeroLinha);
// Documents of other kinds by name ("devolucao", "vale"): the id and the screen's layout context
// (the program's when null) in, the documents out.
using TConstrutorDocumentos = std::function<TListaDocumentos(const std::string& idpk, const TContextoImpressao* ctx)>;
void RegistrarConstrutorDocumentos(const std::string& nome, TConstrutorDocumentos construtor);
TListaDocumentos ConstruirDocumentos(const std::string& nome, const std::string& idpk,
                                     const TContextoImpressao* ctx = nullptr);
bool ConstrutorRegistrado(const std::string& nome);

// The return receipt ("Devolução") and the credit voucher ("Vale-crédito") of a return or voucher id.
std::shared_ptr<TDocumento> DocumentoDevolucao(const std::string& devolucaoIdpk, const TContextoImpressao* ctx = nullptr);
std::shared_ptr<TDocumento> DocumentoValeCredito(const std::string& valeIdpk, const TContextoImpressao* ctx = nullptr);
// Registers the payment documents (card and PIX receipts, store-credit receipts and booklets) and
// the "devolucao" and "vale" builders of this folder's layouts, for the print centre.
void RegistrarDocumentosLayouts();

struct TResultadoImpressao {
  bool sucesso = false;     // every selected document was sent
  int enviados = 0;
  std::string falhou;       // title of the document that stopped the loop
  std::string erro;         // its message
  bool semImpressora = false;  // no printer on this machine (a failure as any other)
  bool impressoraInativa = false;  // the receipt printer would not activate (see TOpcoesImpressao)
};

struct TOpcoesImpressao {
  int pausaMs = 600;
  bool toasts = true;
  // Called on the main thread before each document is prepared (the print centre previews it).
  std::function<void(const std::shared_ptr<TDocumento>&)> aoImprimir;
  // Not empty: before a document goes to the receipt printer (tipo_impressao "0"), the printer is
  // activated when it is not (an activation error is ignored); when it is still not active this text is
  // shown as an "aviso" (5 s) and the loop ends there, the rest unprinted.
  std::string avisoImpressoraInativa;
  // The finished sale's own texts: a receipt printer that stays inactive after activation says "Não
  // foi possível ativar a impressora!", any other failure "Não foi possível concluir a impressão." with
  // its message, logged under `tagFalha` and `unidadeFalha`; a good run says nothing. Off: "Não foi
  // possível imprimir <documento>" with its message, logged as "imprimirWindows".
  bool mensagensVendaFinalizada = false;
  std::string tagFalha = "imprimirWindows", unidadeFalha = "TFrmPDF";
  // The print centre's rule: a failure ends the loop and is logged under `tagFalha` only, with no
  // message; also when there is no printer at all.
  bool falhasSoNoLog = false;
};

// The finished-sale screen's options: its own failure texts, logged under "Imprimir" and its name.
TOpcoesImpressao OpcoesImpressaoVendaFinalizada();

// Prints the selected documents of `docs` in order (see the header comment).
void ImprimirDocumentos(TListaDocumentos docs, std::function<void(const TResultadoImpressao&)> fim,
                        TOpcoesImpressao opcoes = {});
// True while a print loop runs.
bool ImpressaoEmAndamento();

// The company load's hook: prepares the main printer from the settings on a worker (a receipt
// printer's port may take long to open); a failure goes to the program's output only, neither shown
// nor reported to the server (no print was asked yet).
void ConfigurarImpressoraPrincipal();

}  // namespace kv::printing
