import type { HomeCalls } from '../state/homeNeighbours';
import type { HomeContext } from '../state/homeContext';
import { thrownTextOr } from '../../shell/errorText';
import type { CallMedia } from './callUiState';
import type { LogCallUiStep } from './callUiLog';

export type MediaPermissionAnswer = { granted: boolean; message?: string };

export interface CallMediaCheckInputs {
  requestMediaPermission(kind: 'camera' | 'microphone', options: { purpose: 'call' }): Promise<MediaPermissionAnswer>;
  calls: Pick<HomeCalls, 'hasAvailableLocalDevice'>;
  toast: Pick<HomeContext['toast'], 'error'>;
  logCallUiStep: LogCallUiStep;
}

/** The diagnostics steps under which the permission answers are logged; unnamed ones are not. */
export interface PermissionLogSteps {
  camera?: string;
  microphone?: string;
}

/** Answers whether a call of this media may go ahead: the permissions first, then the devices. */
export type CallMediaChecks = (media: CallMedia, actionLabel: string, steps?: PermissionLogSteps) => Promise<boolean>;

/** The permission and device checks before a call is started, accepted or joined; each refusal says why in a toast. */
export function createCallMediaChecks({ requestMediaPermission, calls, toast, logCallUiStep }: CallMediaCheckInputs): CallMediaChecks {
  async function permitted(kind: 'camera' | 'microphone', step?: string): Promise<boolean> {
    let answer: MediaPermissionAnswer;
    try {
      answer = await requestMediaPermission(kind, { purpose: 'call' });
    } catch (error) {
      answer = { granted: false, message: thrownTextOr(error, '') };
    }
    if (step) logCallUiStep(step, { granted: answer.granted, message: answer.message ?? '' });
    if (!answer.granted) toast.error(answer.message || (kind === 'camera' ? '需要摄像头权限' : '需要麦克风权限'));
    return answer.granted;
  }

  async function ensureCallDevices(options: { camera: boolean; actionLabel: string }): Promise<boolean> {
    if (!(await calls.hasAvailableLocalDevice('microphone'))) {
      toast.error(`未检测到可用麦克风设备，无法${options.actionLabel}`);
      return false;
    }
    if (options.camera && !(await calls.hasAvailableLocalDevice('camera'))) {
      toast.error(`未检测到可用摄像头设备，无法${options.actionLabel}`);
      return false;
    }
    return true;
  }

  return async (media, actionLabel, steps = {}) => {
    if (media === 'video' && !(await permitted('camera', steps.camera))) return false;
    if (!(await permitted('microphone', steps.microphone))) return false;
    try {
      return await ensureCallDevices({ camera: media === 'video', actionLabel });
    } catch (error) {
      toast.error(thrownTextOr(error, `未检测到可用麦克风设备，无法${actionLabel}`));
      return false;
    }
  };
}
