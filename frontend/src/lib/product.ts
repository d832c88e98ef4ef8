// The product's web site. The backend's build names the same domain as the
// update check's trusted host, so the two change together.
export const PRODUCT_DOMAIN = "ledgora.example";
export const PRODUCT_SITE = `https://${PRODUCT_DOMAIN}`;
