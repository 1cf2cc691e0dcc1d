import QRCode from 'qrcode';
import type { Ref } from 'vue';
import type { LoginAnswer } from '../auth/authApi';
import { thrownTextOr } from '../errorText';
import { finishSignIn, type LoginMode } from './loginFlows';
import type { LoginServices } from './loginServices';
import { writeAutoLoginFlags } from './rememberedAccounts';
import { SCAN_QR_WIDTH_PX, useScanLogin } from './useScanLogin';

export interface LoginScanInputs {
  services: LoginServices;
  mode: Readonly<Ref<LoginMode>>;
  /** The confirmed scan is being turned into a session. */
  onSigningIn: () => void;
  onSignedIn: () => void;
}

/** The scan sign-in over the auth API, ending in a signed-in session without automatic sign-in. */
export function useLoginScan({ services, mode, onSigningIn, onSignedIn }: LoginScanInputs) {
  const scan = useScanLogin({
    createSession: (clientType, clientName) => services.auth.createScanLoginSession(clientType, clientName),
    getStatus: (sid, secret) => services.auth.getScanLoginStatus(sid, secret),
    exchange: (sid, secret) => services.auth.exchangeScanLoginToken(sid, secret),
    drawQr: (text) => QRCode.toDataURL(text, { margin: 1, width: SCAN_QR_WIDTH_PX }),
    complete: completeScan,
    isScanMode: () => mode.value === 'scan',
  });

  async function completeScan(answer: LoginAnswer): Promise<void> {
    onSigningIn();
    try {
      const identity = await finishSignIn(services, answer, 'frontendScanLogin');
      writeAutoLoginFlags(services, false, identity.userId);
      onSignedIn();
    } catch (error) {
      scan.state.error = thrownTextOr(error, '扫码状态获取失败');
    }
  }

  return scan;
}
