#include "printing/documentos_impressao.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/avisos.h"
#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "printing/krv_pos_printer.h"
#include "printing/layout_util.h"
#include "printing/layouts_caixa.h"
#include "printing/layouts_devolucao.h"
#include "printing/layouts_pagamento.h"
#include "printing/layouts_venda.h"

namespace kv::printing {

namespace {

TContextoImpressao Contexto(const TContextoImpressao* ctx) { return ctx ? *ctx : ContextoImpressaoAtual(); }

std::shared_ptr<TDocumento> SeTemTexto(std::shared_ptr<TLayoutImpressao> l, const std::string& titulo,
                                       TTipoImpressao tipo = TTipoImpressao::dtDocumentos) {
  // A layout that found nothing (a return or voucher not in the database) is not listed: it would be
  // previewed and printed as a blank receipt, and the print reported as done.
  if (l->MmTexto.empty()) return nullptr;
  return NovoDocumento(std::move(l), titulo, tipo);
}

std::mutex& MutexRegistro() {
  static std::mutex m;
  return m;
}
std::vector<TConstrutorDocumentosPagamento>& Pagamentos() {
  static std::vector<TConstrutorDocumentosPagamento> v;
  return v;
}
std::map<std::string, TConstrutorDocumentos>& Construtores() {
  static std::map<std::string, TConstrutorDocumentos> m;
  return m;
}

std::atomic<int> gEmAndamento{0};

}  // namespace

std::shared_ptr<TDocumento> DocumentoNfce(const std::string& nfceIdpk, const std::string& tipoImpressao,
                                          const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoNfce>(Contexto(ctx));
  // A layout that found nothing is not listed: it would be previewed and printed as a blank receipt.
  if (!l->GerarPdf(nfceIdpk, tipoImpressao)) return nullptr;
  return NovoDocumento(l, "Nfce");
}

std::shared_ptr<TDocumento> DocumentoVenda(const std::string& vendaIdpk, int via, const TContextoImpressao* ctx,
                                           bool pedido, bool duasVias) {
  auto l = std::make_shared<TFrmImpressaoVenda>(Contexto(ctx));
  if (!l->GerarPdf(vendaIdpk, via)) return nullptr;
  return NovoDocumento(l, TituloDocumentoVenda(pedido, duasVias, via), TTipoImpressao::dtVendaNfce,
                       TTipoDocumentos::tcPix, via);
}

std::string TituloDocumentoVenda(bool pedido, bool duasVias, int via) {
  const std::string base = pedido ? "Pedido" : "Venda";
  return duasVias ? base + " - " + std::to_string(via) + "ª Via" : base;
}

std::shared_ptr<TDocumento> DocumentoCaixaResumido(const std::string& caixaIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoCaixaResumido>(Contexto(ctx));
  l->GerarPdf(caixaIdpk);
  return SeTemTexto(l, "Caixa resumido");
}

std::shared_ptr<TDocumento> DocumentoCaixaCompleto(const std::string& caixaIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoCaixaCompleto>(Contexto(ctx));
  l->GerarPdf(caixaIdpk);
  return SeTemTexto(l, "Caixa completo");
}

std::shared_ptr<TDocumento> DocumentoCaixaCegoResumido(const std::string& caixaIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoCaixaCegoResumido>(Contexto(ctx));
  l->GerarPdf(caixaIdpk);
  return SeTemTexto(l, "Caixa cego resumido");
}

std::shared_ptr<TDocumento> DocumentoCaixaCegoCompleto(const std::string& caixaIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoCaixaCegoCompleto>(Contexto(ctx));
  l->GerarPdf(caixaIdpk);
  return SeTemTexto(l, "Caixa cego completo");
}

std::shared_ptr<TDocumento> DocumentoComprovanteLancamento(const std::string& lancamentoIdpk,
                                                           const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoComprovanteLancamento>(Contexto(ctx));
  l->GerarPdf(lancamentoIdpk);
  return SeTemTexto(l, "Comprovante de lancamento");
}

TListaDocumentos DocumentosFechamentoCaixa(const std::string& caixaIdpk, const TContextoImpressao* ctx) {
  const TContextoImpressao c = Contexto(ctx);
  auto q = layout::Consulta(c, "select cai_fechamento_cego from caixa where cai_idpk = :caixa");
  layout::BindId(*q, "caixa", caixaIdpk);
  q->Open();
  const bool cego = !QString::fromStdString(layout::Txt(*q, "cai_fechamento_cego")).trimmed().isEmpty();
  TListaDocumentos r;
  for (auto d : cego ? TListaDocumentos{DocumentoCaixaCegoResumido(caixaIdpk, &c), DocumentoCaixaCegoCompleto(caixaIdpk, &c)}
                     : TListaDocumentos{DocumentoCaixaResumido(caixaIdpk, &c), DocumentoCaixaCompleto(caixaIdpk, &c)})
    if (d) r.push_back(d);
  return r;
}

std::shared_ptr<TDocumento> DocumentoDevolucao(const std::string& devolucaoIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoDevolucao>(Contexto(ctx));
  l->GerarPdf(devolucaoIdpk);
  return SeTemTexto(l, "Devolução", TTipoImpressao::dtVendaNfce);
}

std::shared_ptr<TDocumento> DocumentoValeCredito(const std::string& valeIdpk, const TContextoImpressao* ctx) {
  auto l = std::make_shared<TFrmImpressaoValeCredito>(Contexto(ctx));
  l->GerarPdf(valeIdpk);
  return SeTemTexto(l, "Vale-crédito");
}

std::vector<TLinhaPagamentoImpressao> LinhasPagamentoVendaFinalizada(const std::string& vendaIdpk,
                                                                     const std::string& nfceIdpk,
                                                                     const TContextoImpressao* ctx) {
  const TContextoImpressao c = Contexto(ctx);
  const bool nfce = !nfceIdpk.empty();
  auto q = layout::Consulta(
      c, nfce ? "select nof_idpk as idpk, nof_origem_id as origem_idpk, nfp_idpk as venda_nfce_forma_pgto_idpk, "
                "nfp_classificacao as classificacao, nfp_antecipado_cartao_idpk as antecipado_cartao_idpk, "
                "nfp_antecipado_pix_idpk as antecipado_pix_idpk from nfce_forma_pagamento left outer join nfce on "
                "nof_idpk = nfp_nfce_idpk where (nof_idpk = :id) and (nfp_classificacao in (3, 4, 5, 7, 10, 15, 17, "
                "66))"
              : "select ven_idpk as idpk, vfp_idpk as venda_nfce_forma_pgto_idpk, vfp_classificacao as classificacao, "
                "vfp_antecipado_cartao_idpk as antecipado_cartao_idpk, vfp_antecipado_pix_idpk as antecipado_pix_idpk "
                "from venda_forma_pagamento left outer join venda on ven_idpk = vfp_venda_idpk where (situacao = 'A') "
                "and (ven_idpk = :id) and (upper(ven_status) <> 'CANCELADA') and (vfp_classificacao in (3, 4, 5, 7, "
                "10, 15, 17, 66))");
  layout::BindId(*q, "id", nfce ? nfceIdpk : vendaIdpk);
  q->Open();
  std::vector<TLinhaPagamentoImpressao> r;
  for (; !q->Eof(); q->Next()) {
    TLinhaPagamentoImpressao l;
    l.idpk = layout::Txt(*q, "idpk");
    if (nfce) l.origemIdpk = layout::Txt(*q, "origem_idpk");
    l.vendaNfceFormaPgtoIdpk = layout::Txt(*q, "venda_nfce_forma_pgto_idpk");
    l.classificacao = static_cast<int>(layout::Num(*q, "classificacao"));
    l.antecipadoCartaoIdpk = layout::Txt(*q, "antecipado_cartao_idpk");
    l.antecipadoPixIdpk = layout::Txt(*q, "antecipado_pix_idpk");
    l.nfce = nfce;
    l.copiasPelasConfiguracoes = true;
    l.vendaIdpk = vendaIdpk;
    l.unidadeFalha = "frame.venda.finalizada";
    r.push_back(std::move(l));
  }
  return r;
}

void RegistrarDocumentosLayouts() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    RegistrarDocumentosPagamento(
        [](const TLinhaPagamentoImpressao& l, int n) { return DocumentosDaLinhaPagamento(l, n, l.contexto); });
    RegistrarConstrutorDocumentos("devolucao", [](const std::string& id, const TContextoImpressao* ctx) {
      TListaDocumentos r;
      if (auto d = DocumentoDevolucao(id, ctx)) r.push_back(d);
      return r;
    });
    RegistrarConstrutorDocumentos("vale", [](const std::string& id, const TContextoImpressao* ctx) {
      TListaDocumentos r;
      if (auto d = DocumentoValeCredito(id, ctx)) r.push_back(d);
      return r;
    });
  });
}

void RegistrarDocumentosPagamento(TConstrutorDocumentosPagamento construtor) {
  std::lock_guard<std::mutex> g(MutexRegistro());
  Pagamentos().push_back(std::move(construtor));
}

TListaDocumentos DocumentosPagamento(const TLinhaPagamentoImpressao& linha, int numeroLinha) {
  std::vector<TConstrutorDocumentosPagamento> lista;
  {
    std::lock_guard<std::mutex> g(MutexRegistro());
    lista = Pagamentos();
  }
  TListaDocumentos r;
  for (const auto& c : lista)
    for (auto& d : c(linha, numeroLinha))
      if (d) r.push_back(d);
  return r;
}

void RegistrarConstrutorDocumentos(const std::string& nome, TConstrutorDocumentos construtor) {
  std::lock_guard<std::mutex> g(MutexRegistro());
  Construtores()[nome] = std::move(construtor);
}

bool ConstrutorRegistrado(const std::string& nome) {
  std::lock_guard<std::mutex> g(MutexRegistro());
  return Construtores().count(nome) > 0;
}

TListaDocumentos ConstruirDocumentos(const std::string& nome, const std::string& idpk, const TContextoImpressao* ctx) {
  TConstrutorDocumentos c;
  {
    std::lock_guard<std::mutex> g(MutexRegistro());
    auto it = Construtores().find(nome);
    if (it == Construtores().end()) return {};
    c = it->second;
  }
  return c(idpk, ctx);
}

// ---- The print loop ----

namespace {

struct Estado {
  TListaDocumentos docs;
  size_t i = 0;
  std::function<void(const TResultadoImpressao&)> fim;
  TOpcoesImpressao opcoes;
  TResultadoImpressao r;
  // The step on the worker and what it found.
  std::string erro, causa;
  bool semImpressora = false;
  bool inativa = false;
  bool impressoraInativa = false;  // the receipt printer stayed inactive after activation
  bool aceitaPersonalizado = true;
  std::string sufixo, modo, arquivoPdf;
  TPdfGerado pdf;
};

void Proximo(const std::shared_ptr<Estado>& e);

// The QR copies go once their document was sent: kept, each printed QR code would leave a picture of
// its own on the disk for good, until a full disk stops the database from storing sales.
void Apagar(const std::shared_ptr<TDocumento>& d) {
  if (!d || !d->Frame) return;
  for (const auto& a : d->Frame->ArquivosTemporarios) QFile::remove(QString::fromStdString(a));
  d->Frame->ArquivosTemporarios.clear();
}

void Terminar(const std::shared_ptr<Estado>& e) {
  --gEmAndamento;
  e->r.sucesso = e->r.falhou.empty() && e->r.enviados > 0;
  if (e->opcoes.toasts && !e->opcoes.mensagensVendaFinalizada && e->r.sucesso)
    kv::core::ExibirToast("Impressão efetuada", "aplicado", "TopCentro", 3);
  if (e->fim) e->fim(e->r);
}

void Falhou(const std::shared_ptr<Estado>& e, const std::string& mensagem) {
  const auto& d = e->docs[e->i];
  Apagar(d);
  e->r.falhou = d->Text;
  e->r.erro = mensagem;
  if (e->opcoes.toasts && !e->opcoes.falhasSoNoLog) {
    if (!e->opcoes.mensagensVendaFinalizada)
      kv::core::ExibirToast("Não foi possível imprimir " + d->Text + "\r\n" + mensagem, "erro", "TopCentro", 5);
    else if (e->impressoraInativa)
      kv::core::ExibirToast("Não foi possível ativar a impressora!", "aviso", "TopCentro", 5);
    else
      kv::core::ExibirToast("Não foi possível concluir a impressão.\r\n" + mensagem, "erro", "TopCentro", 6);
  }
  // The system's own text (CUPS's) goes to the log only.
  kv::core::DM().RegistrarExcecao(e->causa.empty() ? mensagem : mensagem + " (" + e->causa + ")", e->opcoes.tagFalha,
                                  e->opcoes.unidadeFalha);
  Terminar(e);
}

// No printer on this machine: a failure as any other (the screen's own message and the log).
void SemImpressora(const std::shared_ptr<Estado>& e) {
  e->r.semImpressora = true;
  Falhou(e, e->erro);
}

// The receipt printer would not activate: the caller's notice, and nothing more is printed.
void Inativa(const std::shared_ptr<Estado>& e) {
  e->r.impressoraInativa = true;
  e->r.falhou = e->docs[e->i]->Text;
  e->r.erro = e->opcoes.avisoImpressoraInativa;
  if (e->opcoes.toasts) kv::core::ExibirToast(e->opcoes.avisoImpressoraInativa, "aviso", "TopCentro", 5);
  Terminar(e);
}

void Enviado(const std::shared_ptr<Estado>& e) {
  if (e->inativa) return Inativa(e);
  if (!e->erro.empty()) return Falhou(e, e->erro);
  Apagar(e->docs[e->i]);
  ++e->r.enviados;
  ++e->i;
  if (QCoreApplication::instance() && e->opcoes.pausaMs > 0)
    QTimer::singleShot(e->opcoes.pausaMs, QCoreApplication::instance(), [e] { Proximo(e); });
  else
    Proximo(e);
}

// On the main thread, after the printer was prepared: the page is made here, the job sent on a worker.
void Preparado(const std::shared_ptr<Estado>& e) {
  if (e->semImpressora) return SemImpressora(e);
  if (e->inativa) return Inativa(e);
  if (!e->erro.empty()) return Falhou(e, e->erro);
  const auto d = e->docs[e->i];
  if (e->modo != "0") {
    try {
      if (!d->Frame) throw EImpressao("Controle de impressão não informado.");
      std::string nome = d->NomeArquivo.empty() ? d->Text : d->NomeArquivo;
      for (char& c : nome)
        if (c == '/' || c == '\\') c = '-';
      e->arquivoPdf = (d->PastaPdf.empty() ? d->Frame->Ctx.PastaSistema + "PDF/" : d->PastaPdf) + nome + ".pdf";
      // Each document's own page, not a host that keeps the tallest page printed so far: a short
      // receipt after a long one would come out with the long one's length of blank paper.
      e->pdf = TImpressaoPDF::ControlToPDF(&d->Frame->Pagina, e->arquivoPdf, !e->aceitaPersonalizado);
    } catch (const std::exception& ex) {
      return Falhou(e, ex.what());
    }
  }
  kv::core::TMyThread::Anonymous(
      [e, d] {
        try {
          auto& s = ImpressaoPDF();
          std::lock_guard<std::recursive_mutex> g(s.MutexEnvio());
          if (e->modo == "0") {
            auto& p = s.Printer();
            if ((!e->opcoes.avisoImpressoraInativa.empty() || e->opcoes.mensagensVendaFinalizada) && !p.Ativo()) {
              try {
                p.Ativar();
              } catch (const std::exception& ex) {
                e->causa = ex.what();
              }
              if (!p.Ativo()) {
                // A caller's own notice ends the loop there; the finished sale reports it as a failure.
                if (!e->opcoes.avisoImpressoraInativa.empty()) e->inativa = true;
                e->impressoraInativa = true;
                e->erro = "Não foi possível ativar a impressora!";
                return;
              }
            }
            p.Buffer().SetText(d->TextoImpressaoESCPOS);
            p.Imprimir("", false, true, true, 1);
          } else if (const auto controle = s.ControlePdf(); controle && controle->Imprimir) {
            controle->Imprimir(e->arquivoPdf, e->pdf);
          } else {
            s.ImprimirPDFVenda(e->arquivoPdf, e->pdf);
          }
        } catch (const EImpressao& ex) {
          e->erro = ex.what();
          e->causa = ex.Causa();
        } catch (const std::exception& ex) {
          e->erro = ex.what();
        } catch (...) {
          e->erro = "Erro desconhecido.";
        }
      },
      [e] { Enviado(e); });
}

void Proximo(const std::shared_ptr<Estado>& e) {
  while (e->i < e->docs.size() && (!e->docs[e->i] || !e->docs[e->i]->UseDocumento)) ++e->i;
  if (e->i >= e->docs.size()) return Terminar(e);
  const auto d = e->docs[e->i];
  if (e->opcoes.aoImprimir) e->opcoes.aoImprimir(d);
  auto& par = kv::core::Parametros();
  // The sale's receipt printed once more right before a store-credit receipt (the extra copy a
  // finished sale asks for) goes to the printer that receipt goes to.
  const bool copiaAntesCrediario =
      d->TipoImpressao == TTipoImpressao::dtVendaNfce && e->i + 1 < e->docs.size() && e->docs[e->i + 1] &&
      e->docs[e->i + 1]->TipoDocumentos == TTipoDocumentos::tcCrediario &&
      std::find(e->docs.begin(), e->docs.begin() + static_cast<std::ptrdiff_t>(e->i), d) !=
          e->docs.begin() + static_cast<std::ptrdiff_t>(e->i);
  const bool secundaria = (copiaAntesCrediario || d->TipoDocumentos == TTipoDocumentos::tcCrediario) &&
                          par.GetValueByProperty("imprimir_comprov_crediario_impressora_secundaria") == "S" &&
                          par.GetValueByProperty("imprimir_impressora_secundaria") == "S";
  e->sufixo = secundaria ? "_secundaria" : "";
  e->modo = par.GetValueByProperty("tipo_impressao" + e->sufixo);
  e->erro.clear();
  e->causa.clear();
  e->semImpressora = false;
  e->inativa = false;
  e->impressoraInativa = false;
  // The printer is prepared and the job sent on workers, one job at a time under `MutexEnvio`, not on
  // the main thread: a receipt printer's port or a network queue that does not answer would freeze
  // the whole window for the length of its time-out.
  kv::core::TMyThread::Anonymous(
      [e] {
        try {
          auto& s = ImpressaoPDF();
          std::lock_guard<std::recursive_mutex> g(s.MutexEnvio());
          s.ConfigurarImpressao(e->sufixo);
          if (e->modo != "0") e->aceitaPersonalizado = s.FilaAceitaTamanhoPersonalizado();
        } catch (const ESemImpressora& ex) {
          e->semImpressora = true;
          e->erro = ex.what();
        } catch (const EImpressao& ex) {
          e->erro = ex.what();
          e->causa = ex.Causa();
        } catch (const std::exception& ex) {
          e->erro = ex.what();
        } catch (...) {
          e->erro = "Erro desconhecido.";
        }
        // A receipt printer set up but not activated: the caller's notice rather than the failure's (the
        // finished sale's failure says "Não foi possível ativar a impressora!" and logs the cause itself).
        if (!e->erro.empty() && !e->semImpressora && e->modo == "0" &&
            (!e->opcoes.avisoImpressoraInativa.empty() || e->opcoes.mensagensVendaFinalizada) &&
            !ImpressaoPDF().Printer().Porta().empty() && !ImpressaoPDF().Printer().Ativo()) {
          e->impressoraInativa = true;
          if (!e->opcoes.avisoImpressoraInativa.empty()) {
            kv::core::DM().RegistrarExcecao(e->erro + (e->causa.empty() ? "" : " (" + e->causa + ")"),
                                            "ConfigurarImpressao", "TFrmPDF");
            e->inativa = true;
          }
        }
      },
      [e] { Preparado(e); });
}

}  // namespace

bool ImpressaoEmAndamento() { return gEmAndamento.load() > 0; }

void ConfigurarImpressoraPrincipal() {
  kv::core::TMyThread::Anonymous([] {
    try {
      ImpressaoPDF().ConfigurarImpressao("");
    } catch (const std::exception& e) {
      // Nobody asked to print yet: nothing is shown (a missing or unreachable printer is said when a
      // print is asked); the failure goes to the log as the company load's.
      kv::core::DM().RegistrarExcecao(e, "PreencherConfiguracoesEmpresaAberta", "classe.empresa");
    }
  });
}

TOpcoesImpressao OpcoesImpressaoVendaFinalizada() {
  TOpcoesImpressao o;
  o.mensagensVendaFinalizada = true;
  o.tagFalha = "Imprimir";
  o.unidadeFalha = "frame.venda.finalizada";
  return o;
}

void ImprimirDocumentos(TListaDocumentos docs, std::function<void(const TResultadoImpressao&)> fim,
                        TOpcoesImpressao opcoes) {
  auto e = std::make_shared<Estado>();
  e->docs = std::move(docs);
  e->fim = std::move(fim);
  e->opcoes = std::move(opcoes);
  ++gEmAndamento;
  Proximo(e);
}

}  // namespace kv::printing
