import { asRecord, firstPresent, pickText, readFlag, type ServerRecord } from '../config/serverRecordReading';
import { ApiClient, type ApiClientService } from './apiClient';
import { ApiPaths } from './apiPaths';
import { checkEnvelope } from './envelope';

export interface FeatureSwitches {
  momentsEnabled: boolean;
}

export interface UpdateCheckResult {
  hasUpdate: boolean;
  forceUpdate: boolean;
  latestVersion: string;
  latestBuild: string;
  updateUrl: string;
  changelogHtml: string;
}

export interface H5Page {
  title: string;
  contentHtml: string;
}

export interface ContactInfo {
  servicePhone: string;
  serviceEmail: string;
  serviceWeChat: string;
  serviceQQ: string;
  serviceUrl: string;
  serviceWorkTime: string;
  feedbackDisabled: boolean;
  feedbackTips: string;
}

export interface FeedbackRequest {
  platform: string;
  appVersion?: string;
  appBuild?: number;
  deviceId?: string;
  contact?: string;
  content: string;
  imagesJson?: string;
}

type Client = Pick<ApiClientService, 'get' | 'post'>;

function nonEmpty(value: string | undefined): value is string {
  return value !== undefined && value !== '';
}

function isNumber(value: number | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

async function envelopeData(request: Promise<{ data: unknown }>, fallback: string): Promise<ServerRecord> {
  const answer = await request;
  return asRecord(checkEnvelope(answer.data, fallback, 'strict').data);
}

async function confirmed(request: Promise<{ data: unknown }>, fallback: string): Promise<boolean> {
  const answer = await request;
  return checkEnvelope(answer.data, fallback, 'strict').data === true;
}

export function createAppSettingsApi(client: Client) {
  return {
    async getFeatures(): Promise<FeatureSwitches> {
      const data = await envelopeData(client.get(ApiPaths.appSettingFeatures), '获取功能开关失败');
      return { momentsEnabled: readFlag(firstPresent(data, ['momentsEnabled', 'moments_enabled', 'momentEnabled'])) };
    },

    async checkUpdate(request: { platform: string; version?: string; build?: number; channel?: string }): Promise<UpdateCheckResult> {
      const params: Record<string, unknown> = { platform: request.platform };
      if (nonEmpty(request.version)) params.version = request.version;
      if (isNumber(request.build)) params.build = request.build;
      if (nonEmpty(request.channel)) params.channel = request.channel;
      const data = await envelopeData(client.get(ApiPaths.appSettingCheckUpdate, { params }), '检查更新失败');
      return {
        hasUpdate: readFlag(data.hasUpdate),
        forceUpdate: readFlag(data.forceUpdate),
        latestVersion: pickText(data, ['latestVersion', 'latest_version', 'version']),
        latestBuild: pickText(data, ['latestBuild', 'latest_build', 'build']),
        updateUrl: pickText(data, ['updateUrl', 'update_url', 'url', 'downloadUrl', 'download_url']),
        changelogHtml: pickText(data, ['changelogHtml', 'changelog_html', 'changelog', 'content']),
      };
    },

    async getPage(request: { key: string; platform?: string }): Promise<H5Page> {
      const params: Record<string, unknown> = { key: request.key };
      if (nonEmpty(request.platform)) params.platform = request.platform;
      const data = await envelopeData(client.get(ApiPaths.appSettingPage, { params }), '获取页面失败');
      return { title: pickText(data, ['title', 'name']), contentHtml: pickText(data, ['contentHtml', 'content_html', 'content', 'html']) };
    },

    async getContact(): Promise<ContactInfo> {
      const data = await envelopeData(client.get(ApiPaths.appSettingContact), '获取联系我们失败');
      return {
        servicePhone: pickText(data, ['servicePhone', 'service_phone', 'phone']),
        serviceEmail: pickText(data, ['serviceEmail', 'service_email', 'email']),
        serviceWeChat: pickText(data, ['serviceWeChat', 'service_wechat', 'wechat', 'weChat']),
        serviceQQ: pickText(data, ['serviceQQ', 'service_qq', 'qq']),
        serviceUrl: pickText(data, ['serviceUrl', 'service_url', 'url']),
        serviceWorkTime: pickText(data, ['serviceWorkTime', 'service_work_time', 'workTime']),
        feedbackDisabled: readFlag(firstPresent(data, ['feedbackDisabled', 'feedback_disabled'])),
        feedbackTips: pickText(data, ['feedbackTips', 'feedback_tips']),
      };
    },

    submitFeedback(request: FeedbackRequest): Promise<boolean> {
      const body: Record<string, unknown> = { platform: request.platform };
      if (nonEmpty(request.appVersion)) body.appVersion = request.appVersion;
      if (isNumber(request.appBuild)) body.appBuild = request.appBuild;
      if (nonEmpty(request.deviceId)) body.deviceId = request.deviceId;
      if (nonEmpty(request.contact)) body.contact = request.contact;
      body.content = request.content;
      if (nonEmpty(request.imagesJson)) body.imagesJson = request.imagesJson;
      return confirmed(client.post(ApiPaths.appSettingFeedback, body), '提交反馈失败');
    },

    cancelAccount(request: { reason?: string; contact?: string } = {}): Promise<boolean> {
      const body: Record<string, unknown> = {};
      if (nonEmpty(request.reason)) body.reason = request.reason;
      if (nonEmpty(request.contact)) body.contact = request.contact;
      return confirmed(client.post(ApiPaths.appSettingCancel, body), '提交注销申请失败');
    },
  };
}

export type AppSettingsApiService = ReturnType<typeof createAppSettingsApi>;

export const AppSettingsApi = createAppSettingsApi(ApiClient);
