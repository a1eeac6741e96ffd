// The PIX charge's local work: a poll whose answer says the charge was settled, from the answer to
// the commit of its movement and the line's mark, against the same two rows written in one bare
// transaction (aim: at most 3×); and the QR picture of the charge against zxing's encode alone (2×).
#include <benchmark/benchmark.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QString>
#include <string>

#include "payment/cobranca_pix.h"
#include "printing/layouts_venda.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

// Both QR benchmarks encode this same text, so their ratio compares equal input.
const std::string kHash =
    "00020101021226580014br.gov.bcb.pix01367d9f0335-8dcc-4054-9bf9-0dbd61f8a8d152040000530398654054438"
    "5802BR5915MERCADO EXEMPLO6009SAO PAULO62150511KVLOCAL50016304ABCD";

// The server's answer is already in memory: what is measured is the program's own work.
class TRespostas : public payment::IServicoPix {
 public:
  // Replaced before each timed poll. Returning it copies the whole JSON tree, and that copy falls
  // inside the measured time.
  payment::Json resposta;
  std::optional<payment::Json> PostPixInstantaneo(const payment::Json&) override { return std::nullopt; }
  std::optional<payment::Json> GetPixInstantaneo(const std::string&) override { return resposta; }
  std::optional<payment::Json> DeletePixInstantaneo(const std::string&) override { return std::nullopt; }
};

struct Base : bench::TBaseVendaBench {
  Base() : TBaseVendaBench("kvbench-cobranca", {.produtos = 1}) {
    Conectar(false);
    ctx->ExecInTransaction([&] {
      ctx->Escrever("insert into venda_forma_pagamento (vfp_idpk, vfp_empresa_idpk, vfp_venda_idpk, "
                    "vfp_forma_pagamento_idpk, vfp_classificacao, vfp_forma_pagamento_valor) values (1, 1, -1, 17, 17, 44.38)");
    });
  }
  // Shared by both settlement benchmarks and incremented before use, so the first id is 100001. It
  // carries on when the library calls a function again with more iterations, so no movement id is
  // used twice in a run.
  long long proximo = 100000;
};

// Built on first use, which is outside the timed part in both settlement benchmarks. The QR ones
// never call it, so they need no database.
Base& B() {
  static Base b;
  return b;
}

// Only the id varies between answers. The received and net values equal the 44.38 of the line
// inserted by Base.
payment::Json Liquidado(long long id) {
  return {{"status", "sucesso"},
          {"registros", payment::Json::array({{{"fmp_idpk", id},
                                               {"fmp_status", "Liquidado"},
                                               {"fmp_empresa_idpk", 1},
                                               {"fmp_financeiro_conta_idpk", 3},
                                               {"fmp_descricao", "COBRANÇA PIX - 20260320101530"},
                                               {"pagamento",
                                                {{"fmp_cobranca_valor_recebido", 44.38},
                                                 {"fmp_cobranca_valor_liquido", 44.38},
                                                 {"fmp_pagamento_transacao_id", "KVLOCAL"},
                                                 {"fmp_pagamento_endtoend_id", "E18236120202603201015"},
                                                 {"fmp_pagador_nome", "Cliente Exemplo"}}}}})}};
}

void BM_ConsultaPixGrava(benchmark::State& state) {
  TRespostas servico;
  for (auto _ : state) {
    // The new id, the answer and the charge object are prepared with the clock stopped. The
    // charge's destructor runs at the end of the iteration, after the clock resumes, so it is
    // counted.
    state.PauseTiming();
    const long long id = ++B().proximo;
    servico.resposta = Liquidado(id);
    payment::TCobrancaPix c(*B().ctx, servico);
    c.Campos.Origem = payment::kOrigemVenda;
    c.Campos.OrigemIdpk = "-1";
    c.Campos.FormaPgtoIdpk = "17";
    c.Campos.VendaFormaPgtoIdpk = "1";
    c.PixIdpk = QString::number(id);
    state.ResumeTiming();
    // A poll that does not report the charge as paid is flagged as an error, so that a run that
    // skipped the work cannot pass for a fast one.
    if (!c.ConsultarCobrancaPix().Paga) state.SkipWithError("not recorded");
  }
}
BENCHMARK(BM_ConsultaPixGrava)->Unit(benchmark::kMillisecond);

void BM_ConsultaPixTransacaoNua(benchmark::State& state) {
  auto& ctx = *B().ctx;
  for (auto _ : state) {
    const long long id = ++B().proximo;
    // Both writes share one commit. Splitting them would add a second commit to the reference and
    // make the ratio look better than it is.
    ctx.ExecInTransaction([&] {
      ctx.Escrever("insert into financeiro_movimento_pix (fmp_idpk, fmp_empresa_idpk, fmp_financeiro_conta_idpk, "
                   "fmp_status, fmp_valor, fmp_cobranca_valor_recebido) values (:id, 1, 3, 'Liquidado', 44.38, 44.38)",
                   {{"id", db::Value(id)}});
      // The same line is rewritten in each iteration, but with a new id, so the stored value
      // really changes.
      ctx.Escrever("update venda_forma_pagamento set vfp_antecipado_pix_idpk = :id, vfp_antecipado_status = 2, "
                   "vfp_tipo = 2 where vfp_idpk = 1",
                   {{"id", db::Value(id)}});
    });
  }
}
BENCHMARK(BM_ConsultaPixTransacaoNua)->Unit(benchmark::kMillisecond);

void BM_QrCodePix(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(printing::GerarImagemQrCode(kHash, 5));
}
BENCHMARK(BM_QrCodePix)->Unit(benchmark::kMicrosecond);

void BM_QrCodeZxingEncode(benchmark::State& state) {
  for (auto _ : state) {
    ZXing::MultiFormatWriter w(ZXing::BarcodeFormat::QRCode);
    // Margin counts in QR modules, not pixels.
    w.setMargin(4);
    w.setEncoding(ZXing::CharacterSet::UTF8);
    // Size 0 by 0 asks for the smallest matrix, one cell per module, so no scaling is timed. The
    // conversion to a wide string is part of the reference's time.
    benchmark::DoNotOptimize(w.encode(QString::fromStdString(kHash).toStdWString(), 0, 0));
  }
}
BENCHMARK(BM_QrCodeZxingEncode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each entry names a benchmark, its reference and the highest accepted ratio: with a reference
  // of 2 ms, the poll may take 6 ms. The names are plain strings, so renaming a benchmark function
  // means changing them here too.
  return kv::bench::RodarComRazoes(argc, argv, {{"BM_ConsultaPixGrava", "BM_ConsultaPixTransacaoNua", 3.0},
                                                {"BM_QrCodePix", "BM_QrCodeZxingEncode", 2.0}});
}
