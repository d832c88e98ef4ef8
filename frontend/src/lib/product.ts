// The product's web site, named in the update texts.
export const PRODUCT_DOMAIN = "ledgora.app";
