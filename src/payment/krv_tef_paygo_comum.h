// The PayGo Web vocabulary (names of the library's information codes, operations, confirmation
// statuses and return codes) and the mapping of what the library reported about a transaction into
// the typed fields of a response.
//
// Invariants:
// - A code without a name is named by its prefix and its decimal value ("PWINFO_999").
// - The mapping never raises: absent fields read as blanks or zeros; running it twice on the same
//   content gives the same fields.
// - Instalment amounts always sum to the total (the last one takes the rest).
#pragma once

#include <cstdint>
#include <string>

#include "payment/krv_tef_comum.h"

namespace kv::payment {

class EKrvTEFPayGoWeb : public EKrvTEFErro {
 public:
  using EKrvTEFErro::EKrvTEFErro;
};

// Return codes the client acts on.
enum : int16_t {
  PWRET_OK = 0,
  PWRET_FROMHOSTPENDTRN = -2599,
  PWRET_INVPARAM = -2499,
  PWRET_NOTINST = -2498,
  PWRET_MOREDATA = -2497,
  PWRET_NODATA = -2496,
  PWRET_DISPLAY = -2495,
  PWRET_INVCALL = -2494,
  PWRET_NOTHING = -2493,
  PWRET_BUFOVFLW = -2492,
  PWRET_CANCEL = -2491,
  PWRET_TIMEOUT = -2490,
  PWRET_PPNOTFOUND = -2489,
  PWRET_TRNNOTINIT = -2488,
  PWRET_DLLNOTINIT = -2487,
  PWRET_FALLBACK = -2486,
  PWRET_WRITERR = -2485,
  PWRET_PPCOMERR = -2484,
  PWRET_NOMANDATORY = -2483,
  PWRET_INVALIDTRN = -2482,
  PWRET_HOSTCONNERR = -2583,
};

// Information codes the client names in code.
enum : uint16_t {
  PWINFO_RET = 0, PWINFO_POSID = 17, PWINFO_AUTNAME = 21, PWINFO_AUTVER = 22, PWINFO_AUTDEV = 23,
  PWINFO_DESTTCPIP = 27, PWINFO_MERCHCNPJCPF = 28, PWINFO_AUTCAP = 36, PWINFO_TOTAMNT = 37, PWINFO_CURRENCY = 38,
  PWINFO_CURREXP = 39, PWINFO_FISCALREF = 40, PWINFO_CARDTYPE = 41, PWINFO_PRODUCTNAME = 42, PWINFO_DATETIME = 49,
  PWINFO_REQNUM = 50, PWINFO_AUTHSYST = 53, PWINFO_VIRTMERCH = 54, PWINFO_FINTYPE = 59, PWINFO_INSTALLMENTS = 60,
  PWINFO_INSTALLMDATE = 61, PWINFO_RESULTMSG = 66, PWINFO_CNFREQ = 67, PWINFO_AUTLOCREF = 68, PWINFO_AUTEXTREF = 69,
  PWINFO_AUTHCODE = 70, PWINFO_AUTDATETIME = 72, PWINFO_CARDNAME = 75, PWINFO_INSTALLM1AMT = 79,
  PWINFO_INSTALLMAMNT = 80, PWINFO_RCPTFULL = 82, PWINFO_RCPTMERCH = 83, PWINFO_RCPTCHOLDER = 84,
  PWINFO_RCPTCHSHORT = 85, PWINFO_LANGUAGE = 108, PWINFO_PROCESSMSG = 111, PWINFO_CNCDSPMSG = 116,
  PWINFO_CNCPPMSG = 117, PWINFO_CARDENTMODE = 192, PWINFO_CARDFULLPAN = 193, PWINFO_CARDEXPDATE = 194,
  PWINFO_CARDNAMESTD = 196, PWINFO_CARDPARCPAN = 200, PWINFO_BARCODENTMODE = 233, PWINFO_BARCODE = 234,
  PWINFO_MERCHADDDATA4 = 243, PWINFO_RCPTPRN = 244, PWINFO_AUTHMNGTUSER = 245, PWINFO_AUTHTECHUSER = 246,
  PWINFO_PAYMNTTYPE = 7969, PWINFO_CHOLDERNAME = 7992, PWINFO_MERCHNAMEPDC = 7993, PWINFO_DEFAULTCARDPARCPAN = 8002,
  PWINFO_AUTHPOSQRCODE = 8055, PWINFO_USINGPINPAD = 32513, PWINFO_PPCOMMPORT = 32514, PWINFO_IDLEPROCTIME = 32516,
  PWINFO_PNDAUTHSYST = 32517, PWINFO_PNDVIRTMERCH = 32518, PWINFO_PNDREQNUM = 32519, PWINFO_PNDAUTLOCREF = 32520,
  PWINFO_PNDAUTEXTREF = 32521, PWINFO_PPINFO = 32533, PWINFO_DSPQRPREF = 32592, PWINFO_DATETIMERCPT = 48910,
  PWINFO_UNIQUEID = 49040,
};

enum : uint8_t { PWOPER_NULL = 0, PWOPER_ADMIN = 32, PWOPER_SALE = 33, PWOPER_SALEVOID = 34, PWOPER_VERSION = 252 };

enum : uint32_t {
  PWCNF_CNF_AUTO = 0x121, PWCNF_CNF_MANU_AUT = 0x3221, PWCNF_REV_MANU_AUT = 0x3231, PWCNF_REV_PRN_AUT = 0x13131,
  PWCNF_REV_DISP_AUT = 0x23131, PWCNF_REV_COMM_AUT = 0x33131, PWCNF_REV_ABORT = 0x43131,
  PWCNF_REV_OTHER_AUT = 0x73131, PWCNF_REV_PWR_AUT = 0x83131, PWCNF_REV_FISC_AUT = 0x93131,
};

std::string PWINFONome(int code);
bool PWINFOTemNome(int code);
std::string PWOPERNome(int code);
std::string PWCNFNome(uint32_t status);
std::string PWRETNome(int code);
std::string PWDATNome(int code);
std::string PWTYPNome(int code);
std::string PWVALNome(int code);

uint32_t StatusTransacaoParaPWCNF(TKrvTEFStatusTransacao s);
uint8_t OperacaoParaPWOPER(TKrvTEFOperacao o);
int ISO4217ParaMoeda(int iso);

class TKrvTEFRespPayGoWeb : public TKrvTEFResp {
 public:
  std::unique_ptr<TKrvTEFResp> Novo() const override { return std::make_unique<TKrvTEFRespPayGoWeb>(); }
  void ConteudoToProperty() override;

 private:
  void ConteudoToComprovantes();
  void ConteudoToParcelas();
};

// Copies the binding's "code=value" lines into the response's content (code, sequence 0) and maps it.
void CopiarDadosDaTransacao(const TKrvTEFParametros& lista, TKrvTEFResp& resp);

}  // namespace kv::payment
