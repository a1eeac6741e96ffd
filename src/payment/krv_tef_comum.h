// What every part of the card-payment (TEF) client shares: the TEF vocabulary, the error family, the
// parameter list of "code=value" lines, the key/value text of one transaction and the transaction
// response with its typed fields.
//
// Invariants:
// - A response's content is a list of lines "NNN-SSS = value" kept sorted (case-insensitive) with one
//   line per key; the response files hold exactly these lines, in Windows-1252.
// - In memory every text is UTF-8; bytes below 32 or from 128 up travel inside one line as "\xNN"
//   escapes (upper-case hexadecimal) and come back through `AsBinary`.
// - Typed fields are only as current as the last `ConteudoToProperty` (run by `LeArquivo` and
//   `Assign`); writing the content directly must be followed by it.
// - Date-times are days since 30/12/1899 (the fraction is the time of day); 0 means none.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::payment {

enum class TKrvTEFTipoCartao { teftcNaoDefinido, teftcCredito, teftcDebito, teftcVoucher, teftcFrota, teftcPrivateLabel, teftcOutros };
using TKrvTEFTiposCartao = unsigned;  // bit (1 << ordinal) per member
inline constexpr TKrvTEFTiposCartao CartaoBit(TKrvTEFTipoCartao t) { return 1u << static_cast<unsigned>(t); }

enum class TKrvTEFModalidadePagamento { tefmpNaoDefinido, tefmpCartao, tefmpDinheiro, tefmpCheque, tefmpCarteiraVirtual };
enum class TKrvTEFModalidadeFinanciamento {
  tefmfNaoDefinido, tefmfAVista, tefmfParceladoEmissor, tefmfParceladoEstabelecimento, tefmfPredatado, tefmfCreditoEmissor
};
enum class TKrvTEFStatusTransacao {
  tefstsSucessoAutomatico, tefstsSucessoManual, tefstsErroImpressao, tefstsErroDispesador, tefstsErroEnergia, tefstsErroDiverso
};
enum class TKrvTEFOperacao {
  tefopNenhuma, tefopPagamento, tefopAdministrativo, tefopTesteComunicacao, tefopVersao, tefopFechamento,
  tefopCancelamento, tefopReimpressao, tefopPrePago, tefopPreAutorizacao, tefopConsultaSaldo, tefopConsultaCheque,
  tefopPagamentoConta, tefopRelatResumido, tefopRelatSintetico, tefopRelatDetalhado
};
enum class TKrvTEFTratamentoTransacaoPendente { tefpenConfirmar, tefpenEstornar, tefpenPerguntar };
enum class TKrvTEFTratamentoTransacaoInicializacao { tefopiNenhum, tefopiProcessarPendentes, tefopiCancelarOuEstornar };
enum class TKrvTEFRespParceladoPor { parcNenhum, parcADM, parcLoja };
enum class TKrvTEFRespTipoOperacao { opOutras, opAvista, opParcelado, opPreDatado };

const char* NomeStatusTransacao(TKrvTEFStatusTransacao s);
const char* NomeOperacao(TKrvTEFOperacao o);
const char* NomeModalidadePagamento(TKrvTEFModalidadePagamento m);
const char* NomeModalidadeFinanciamento(TKrvTEFModalidadeFinanciamento m);
std::string NomesCartoes(TKrvTEFTiposCartao cartoes);  // "[ teftcCredito, teftcDebito ]" or "[]"

// The client's error family.
class EKrvTEFErro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EKrvTEFArquivo : public EKrvTEFErro {
 public:
  using EKrvTEFErro::EKrvTEFErro;
};

// "\xNN" for every byte below 32 or from 128 up; the other bytes as they are.
std::string EscaparBinario(const std::string& bytes);
// The reverse: "\x" and two hexadecimal digits become that byte; anything else stays.
std::string DesescaparBinario(const std::string& text);
std::string Trim(const std::string& s);
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
std::string SoDigitos(const std::string& s);

// One value held as text, with the typed readings the TEF code relies on.
class TKrvInformacao {
 public:
  std::string Nome;
  int FloatDecimalDigits = 2;

  const std::string& AsString() const { return texto_; }
  void SetAsString(const std::string& v) { texto_ = v; }
  // The text with its escapes decoded, as a Windows-1252 byte string taken to UTF-8.
  std::string AsBinary() const;
  int AsInteger() const;
  long long AsInt64() const;
  double AsFloat() const;
  double AsDate() const;
  double AsTime() const;
  double AsTimeStamp() const;
  double AsTimeStampSQL() const;
  bool AsBoolean() const { return texto_ == "1"; }

 private:
  std::string texto_;
};

// The key of a field: the number zero-padded to three digits, "-", the sequence to three.
std::string ChaveTEF(int identificacao, int sequencia);

class TKrvTEFLinha {
 public:
  int Identificacao = 0;
  int Sequencia = 0;
  TKrvInformacao Informacao;

  std::string Linha() const;
  void SetLinha(const std::string& texto);
  std::string Chave() const;

 private:
  std::string linha_;
};

// The key/value text of one transaction, sorted, one line per key.
class TKrvTEFArquivo {
 public:
  const std::vector<std::string>& Conteudo() const { return linhas_; }
  int Count() const { return static_cast<int>(linhas_.size()); }

  void GravaInformacao(const std::string& chave, const std::string& valor);
  void GravaInformacao(int identificacao, int sequencia, const std::string& valor) {
    GravaInformacao(ChaveTEF(identificacao, sequencia), valor);
  }
  const TKrvInformacao& LeInformacao(int identificacao, int sequencia) { return LeLinha(identificacao, sequencia).Informacao; }
  const TKrvInformacao& LeInformacao(const std::string& chave) { return LeLinha(chave).Informacao; }
  TKrvTEFLinha& LeLinha(int identificacao, int sequencia) { return LeLinha(ChaveTEF(identificacao, sequencia)); }
  TKrvTEFLinha& LeLinha(const std::string& chave);
  int AchaLinha(const std::string& chave) const;
  int AchaLinha(int identificacao, int sequencia) const { return AchaLinha(ChaveTEF(identificacao, sequencia)); }
  TKrvTEFLinha& GetLinha(int indice);

  void Clear() { linhas_.clear(); }
  // Adds a whole line (sorted, a duplicate dropped).
  void AdicionarLinha(const std::string& linha);
  // Adds many whole lines at once (sorted once, duplicates dropped); for an empty text.
  void AdicionarLinhas(std::vector<std::string> linhas);
  // Writes every line + CR LF in Windows-1252 to a temporary name, syncs it and renames it over the
  // file; an empty list leaves an existing file alone.
  void GravarArquivo(const std::string& nomeArquivo, bool doFlushToDisk = true) const;
  // Raises EKrvTEFArquivo "Arquivo: %s não encontrado" for a missing file.
  void LeArquivo(const std::string& nomeArquivo);

 private:
  std::vector<std::string> linhas_;
  TKrvTEFLinha linha_;
};

struct TKrvTEFRespParcela {
  double Vencimento = 0;
  double Valor = 0;
  std::string NSUParcela;
};

struct TKrvTEFRespNFCeSAT {
  std::string CodCredenciadora, Autorizacao, Bandeira, CNPJCredenciadora, DonoCartao, DataExpiracao, UltimosQuatroDigitos;
  void Clear() { *this = TKrvTEFRespNFCeSAT{}; }
};

struct TKrvTEFRespCB {
  double Acrescimo = 0, Desconto = 0, ValorOriginal = 0, ValorPago = 0;
  double DataPagamento = 0, DataVencimento = 0;
  std::string Documento, NSUCancelamento, NSUTransacaoCB;
  int TipoDocumento = 0;
};
struct TKrvTEFRespListaCB {
  std::vector<TKrvTEFRespCB> Itens;
  double TotalTitulos = 0, TotalTitulosNaoPago = 0;
  void Clear() { *this = TKrvTEFRespListaCB{}; }
};

// The response of one TEF transaction.
class TKrvTEFResp {
 public:
  TKrvTEFResp() { Clear(); }
  virtual ~TKrvTEFResp() = default;
  TKrvTEFResp(const TKrvTEFResp&) = delete;
  TKrvTEFResp& operator=(const TKrvTEFResp&) = delete;

  // A new response of the same class.
  virtual std::unique_ptr<TKrvTEFResp> Novo() const { return std::make_unique<TKrvTEFResp>(); }

  virtual bool TransacaoAprovada() const { return Sucesso; }
  virtual void Assign(const TKrvTEFResp& origem);
  virtual void ConteudoToProperty() {}
  virtual void ProcessarTipoInterno(TKrvTEFLinha& linha);
  virtual void Clear();

  void LeArquivo(const std::string& nomeArquivo);
  const TKrvInformacao& LeInformacao(int identificacao, int sequencia) { return Conteudo.LeInformacao(identificacao, sequencia); }

  const std::string& ArqBackup() const { return arqBackup_; }
  void SetArqBackup(const std::string& v) { arqBackup_ = Trim(v); }
  bool CNFEnviado() const { return cnfEnviado_; }
  void SetCNFEnviado(bool v);
  const std::string& Header() const { return header_; }
  void SetHeader(const std::string& v) { header_ = v; }
  int ID() const { return id_; }
  const std::string& PAN() const { return pan_; }
  void SetPAN(const std::string& v);
  const std::string& BIN() const { return bin_; }

  TKrvTEFArquivo Conteudo;
  std::vector<TKrvTEFRespParcela> Parcelas;
  TKrvTEFRespListaCB CorrespBancarios;
  std::vector<std::string> ImagemComprovante1aVia, ImagemComprovante2aVia;
  TKrvTEFRespNFCeSAT NFCeSAT;

  std::string Agencia, AgenciaDC, Autenticacao, ArqRespPendente, Banco, Cheque, ChequeDC, Conta, ContaDC, CMC7,
      CodigoAutorizacaoTransacao, CodigoOperadoraCelular, NomeOperadoraCelular, NumeroRecargaCelular, DocumentoPessoa,
      Finalizacao, NomeAdministradora, NSU, NSUTransacaoCancelada, Rede, StatusTransacao, TextoEspecialCliente,
      TextoEspecialOperador, Trailer, DocumentoVinculado, Instituicao, ModalidadePagto, ModalidadePagtoDescrita,
      ModalidadePagtoExtenso, CodigoRedeAutorizada, SerialPOS, Estabelecimento, CodigoBandeiraPadrao, QRCode,
      IdCarteiraDigital, NomeCarteiraDigital, CodigoPSP, NSU_TEF, EndToEndID;
  bool ViaClienteReduzida = false, Debito = false, Credito = false, Voucher = false, Digitado = false, Confirmar = false,
       Sucesso = false;
  double DataCheque = 0, DataHoraTransacaoCancelada = 0, DataHoraTransacaoComprovante = 0, DataHoraTransacaoHost = 0,
         DataHoraTransacaoLocal = 0, DataPreDatado = 0, DataVencimento = 0, DataEntradaCDC = 0;
  double ValorTotal = 0, ValorOriginal = 0, ValorRecargaCelular = 0, Saque = 0, Desconto = 0, TaxaServico = 0,
         ValorEntradaCDC = 0;
  int Moeda = 0, QtdLinhasComprovante = 0, QtdParcelas = 0, TipoTransacao = 0, TipoParcelamento = 0, IdPagamento = 0,
      IdRespostaFiscal = 0;
  long long NumeroLoteTransacao = 0;
  char TipoPessoa = ' ';
  TKrvTEFRespParceladoPor ParceladoPor = TKrvTEFRespParceladoPor::parcNenhum;
  TKrvTEFRespTipoOperacao TipoOperacao = TKrvTEFRespTipoOperacao::opOutras;

 private:
  void CopiarCampos(const TKrvTEFResp& o);
  std::string arqBackup_, header_, pan_, bin_;
  bool cnfEnviado_ = false;
  int id_ = 0;
};

// Lines "code=value" (the name a field number in decimal).
class TKrvTEFParametros {
 public:
  std::vector<std::string> Linhas;

  std::string GetValueInfo(unsigned info) const;
  // Replaces the value in place, appends a new name; an empty value deletes the line.
  void SetValueInfo(unsigned info, const std::string& valor);
  void Clear() { Linhas.clear(); }
  int Count() const { return static_cast<int>(Linhas.size()); }
};

// Named points of a charge's course where a test may stop the process ("arquivo", "decisao",
// "confirmada", "commit"); nothing is installed in the program.
std::function<void(const char* ponto)>& PontoDeFalhaTef();
inline void PontoTef(const char* ponto) {
  if (PontoDeFalhaTef()) PontoDeFalhaTef()(ponto);
}

// Splits at the first "="; false (both empty) without one or with an empty name.
bool SepararNomeValor(const std::string& linha, std::string& nome, std::string& valor);

}  // namespace kv::payment
